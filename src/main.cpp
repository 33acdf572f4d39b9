// Start-up: the settings, the system's identity, the scratch paths, the window, the
// key map, then the event loop until the window is gone.
#include "build_run.h"
#include "dialogs.h"
#include "editor_window.h"
#include "end_signals.h"
#include "scratch_dir.h"
#include "startup.h"
#include "window_icon.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Until the window system is reached, Qt's complaints are kept back: without a display
// it would print several lines and abort with a core dump. One line and status 1 do.
QString first_startup_message;

void startup_message_handler(QtMsgType type, const QMessageLogContext &, const QString &message) {
    if (first_startup_message.isEmpty())
        first_startup_message = message.section(u'\n', 0, 0).trimmed();
    if (type != QtFatalMsg) return;
    std::fprintf(stderr, "ravo: cannot open the window: %s\n", qPrintable(first_startup_message));
    std::fflush(stderr);
    std::_Exit(1);
}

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
    qInstallMessageHandler(startup_message_handler);
    int qt_argc = 1;  // the program takes no command-line arguments, Qt's own included
    QApplication app(qt_argc, argv);
    qInstallMessageHandler(nullptr);
    set_desktop_identity();
    end_through_event_loop(&app);

    ScratchDir scratch_dir;
    if (os_system != u"Windows" && (scratch_dir = make_scratch_dir()).path.isEmpty()) {
        std::fprintf(stderr, "ravo: cannot make the scratch directory: %s\n",
                     qPrintable(scratch_dir.error));
        return 1;
    }
    const QString tmp_file = scratch_source_path(os_system, os_user, scratch_dir.path);

    EditorWindow root(start_state(os_system, os_user, tmp_file));
    root.show();
    prepare_dialogs(&root);  // once the window is on the screen
    return app.exec();
}
