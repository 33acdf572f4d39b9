// A console's close, Control+C, logoff or shutdown: the running child goes first. The
// job object a child runs in ends it anyway once the editor is gone, however it ends.
#include "end_signals.h"

#include "child_run.h"

#include <windows.h>

namespace {

BOOL WINAPI on_console_event(DWORD) {
    end_running_children();
    return FALSE;  // and the system's default: the editor ends
}

}  // namespace

void end_through_event_loop(QObject *) { ::SetConsoleCtrlHandler(on_console_event, TRUE); }
