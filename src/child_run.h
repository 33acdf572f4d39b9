// Starting a child process, capturing its two output streams and waiting for it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct ChildResult {
    enum class Status {
        FailedToStart,  // the program could not be started at all
        Exited,         // it ended by itself; exit_code holds its status
        Killed,         // it was ended by a signal (POSIX only); signal holds its number
    };
    Status status = Status::FailedToStart;
    int exit_code = -1;   // with Exited: the status it returned
    int signal = 0;       // with Killed: the signal that ended it
    // What it wrote to standard output and to standard error: all of it up to
    // kept_output_cap bytes, else the start and the end with a line between (kept_output.h).
    QByteArray out;
    QByteArray err;
    QString failure;      // with FailedToStart: why, in one line
    bool stopped = false;  // its watch asked for a stop: out and err hold what came before

    bool succeeded() const { return !stopped && status == Status::Exited && exit_code == 0; }
};

// Looks after a child while it runs: called about every child_watch_tick_ms (it may let
// the window redraw meanwhile); once it returns true the child and everything it started
// are ended (POSIX: SIGTERM, then SIGKILL for what is still there two seconds later;
// Windows: the job object they all run in is terminated).
using ChildWatch = std::function<bool()>;
inline constexpr int child_watch_tick_ms = 50;

// Runs argv[0] (looked up on the search path) with the editor's working directory,
// environment and standard input (on Windows the NUL device when the editor has none, as
// when started from the Start menu). Both streams are read until each is closed, so a
// background process that inherited them keeps this waiting, then the child is reaped.
// Without a watch it waits without limit; with one it can be stopped.
ChildResult run_child(const QStringList &argv, const ChildWatch &watch = {});

// Runs one command line through the system's command shell, exactly as typed: /bin/sh -c
// on POSIX systems, cmd.exe /s /c "line" on Windows.
ChildResult run_shell(const QString &command_line, const ChildWatch &watch = {});

// Ends at once the child that runs now (gcc, the program or a shell command) and
// everything it started, as a stop does but with a shorter grace, because the editor
// itself is ending, whatever the reason; returns once they are gone, or given up on
// after about a second. Safe from any thread; does nothing when no child runs.
void end_running_children();

// Captured bytes as text in the user's locale encoding (locale_text.h), the shell's output
// too, with CR LF and lone CR turned into LF; nothing when they are not valid text in that
// encoding. With cut_short the bytes may end inside a character (a stopped child's
// output): that piece is dropped.
std::optional<QString> decode_output(const QByteArray &bytes, bool cut_short = false);

// Both captured streams as text, or the failure when the child could not be started or
// wrote something that is not text; `what` names the child in that failure. The captured
// bytes are let go as they are decoded: an output can be large.
struct ChildTexts {
    QString out, err;
    std::optional<QString> failure;
};
ChildTexts read_texts(ChildResult &child, const QString &what);
