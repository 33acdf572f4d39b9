#include "window_system_messages.h"

#include "child_run.h"
#include "scratch_dir.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

QtMessageHandler passed_on = nullptr;  // Qt's own handler, or the one installed before

struct KeptMessage {
    QtMsgType type;
    QByteArray category;  // null for none
    QString text;
};
std::vector<KeptMessage> kept;  // in the order they came

// Qt's platform plugins and their loader log under qt.qpa.* (the loader's word that a
// plugin failed is mere information); a failed system call is reported with its error
// and no category (qErrnoWarning: "Failed to create wl_display"). Debugging output, which
// someone asked for, is no explanation.
bool about_window_system(QtMsgType type, const char *category) {
    if (type == QtDebugMsg) return false;
    return !category || std::strncmp(category, "qt.qpa.", 7) == 0;
}

QString first_line(const QString &message) { return message.section(u'\n', 0, 0).trimmed(); }

// What the platform plugin itself said ("could not connect to display") names the cause;
// failing that, the loader's word on the plugin, and last Qt's closing message.
QString failure_cause(const QString &fatal_message) {
    for (const KeptMessage &message : kept)
        if (message.category != "qt.qpa.plugin") return first_line(message.text);
    return first_line(kept.empty() ? fatal_message : kept.front().text);
}

// Without a display Qt would print several lines and abort with a core dump: one line
// and status 1 do.
void startup_handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "ravo: cannot open the window: %s\n", qPrintable(failure_cause(message)));
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (about_window_system(type, context.category))
        kept.push_back({type, QByteArray(context.category), message});
    else
        passed_on(type, context, message);
}

// Qt's Wayland plugin, from whichever thread noticed it: "The Wayland connection broke.
// Did the Wayland compositor die?", or "... experienced a fatal error: ...", then
// _exit(), with 1 in Qt 6.4 and -1 (status 255) in Qt 6.8. The editor ends here itself,
// with the 1 that a lost display gives on X11 too.
void running_handler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    const bool connection_lost =
        type == QtWarningMsg && message.startsWith(u"The Wayland connection ");
    if (connection_lost) {
        static std::once_flag once;
        std::call_once(once, [] {
            end_running_children();
            remove_scratch_dir();
        });
    }
    passed_on(type, context, message);
    if (connection_lost) {
        std::fflush(stderr);
        std::_Exit(1);
    }
}

}  // namespace

void keep_back_window_system_messages() {
    passed_on = qInstallMessageHandler(startup_handler);
}

void window_system_reached() {
    qInstallMessageHandler(running_handler);
    for (const KeptMessage &message : kept) {
        QMessageLogContext context;
        context.category = message.category.isNull() ? nullptr : message.category.constData();
        passed_on(message.type, context, message.text);
    }
    kept.clear();
}
