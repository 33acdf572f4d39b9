// How the editor ends when the system asks it to.
// POSIX: SIGTERM (logging out, shutting down, kill), SIGHUP (the terminal closed) and SIGINT
// (Control+C) end the program through its event loop, never inside a signal handler:
// a child that runs is ended with all it started, the scratch directory is removed, then
// the same signal is raised again with its default action, so whoever started the
// program sees that it was ended by that signal, and a shell running it from a script
// stops there too on Control+C. A signal that the
// launcher left ignored (nohup) stays ignored; one it left blocked is let through.
// SIGPIPE is ignored, so that a lost display ends the program through exit(). SIGCHLD
// gets its default action back, so that the children can be waited for.
// Windows: a console's close, Control+C or logoff ends the running children first; a
// child runs in a job object that ends with the editor however it ends.
#pragma once

class QObject;

// Needs the application object; the notifier that does the work belongs to owner.
void end_through_event_loop(QObject *owner);

// POSIX only. While a child runs the editor waits in poll(), not in its event loop. It watches this
// descriptor there too (-1 before end_through_event_loop) and, once it is readable,
// calls end_if_signalled(), which ends the editor at once if an end signal came.
int end_signal_fd();
void end_if_signalled();
