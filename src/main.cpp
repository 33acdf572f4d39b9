// Start-up: the settings, the system's identity, the compiler F5 finds, the scratch
// paths, the window, the key map, then the event loop until the window is gone.
#include "build_run.h"
#include "bundled_compiler.h"
#include "child_run.h"
#include "dialogs.h"
#include "editor_window.h"
#include "end_signals.h"
#include "scratch_dir.h"
#include "startup.h"
#include "window_icon.h"
#include "window_system_messages.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// The name that the window system and the desktop entry know the program by (WM_CLASS,
// StartupWMClass), and the window's icon.
void set_desktop_identity() {
    QApplication::setApplicationName(QStringLiteral("ravo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ravo_editor.ravo"));
    QApplication::setWindowIcon(window_icon());
}

}  // namespace

int main(int, char *argv[]) {
    const QString os_system = system_name();
    const QString os_user = login_name();

    // The window system first: a start without a display must leave nothing behind.
    keep_back_window_system_messages();
    int qt_argc = 1;  // the program takes no command-line arguments, Qt's own included
    QApplication app(qt_argc, argv);
    window_system_reached();
    set_desktop_identity();
    end_through_event_loop(&app);
    // Before the first child, which inherits the search path. Without the compiler the
    // editor still starts: a gcc can be put on the search path later, for the prompt.
    const QString no_compiler = add_bundled_compiler();
    if (!no_compiler.isEmpty()) {
        std::fprintf(stderr, "ravo: %s\n", qPrintable(no_compiler));
        std::fflush(stderr);
    }

    ScratchDir scratch_dir;
    if (os_system != u"Windows" && (scratch_dir = make_scratch_dir()).path.isEmpty()) {
        std::fprintf(stderr, "ravo: cannot make the scratch directory: %s\n",
                     qPrintable(scratch_dir.error));
        return 1;
    }
    // exit(), which Qt calls when the X server goes away, runs these handlers in reverse:
    // a child that runs ends, with all it started, before the scratch directory goes.
    std::atexit(end_running_children);
    const QString tmp_file = scratch_source_path(os_system, os_user, scratch_dir.path);

    EditorWindow root(start_state(os_system, os_user, tmp_file));
    root.show();
    prepare_dialogs(&root);  // once the window is on the screen
    return app.exec();
}
