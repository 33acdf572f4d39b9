#include "end_signals.h"

#include "child_run.h"
#include "scratch_dir.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int end_signals[] = {SIGTERM, SIGHUP, SIGINT};

int wake_pipe[2] = {-1, -1};  // the handler writes the signal's number; the loop reads it

// Only what is safe inside a handler: one write, errno left as it was.
void note_signal(int sig) {
    const int saved_errno = errno;
    const unsigned char number = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t written = ::write(wake_pipe[1], &number, 1);
    errno = saved_errno;
}

void set_action(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, nullptr);
}

void unblock(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool ignored_at_start(int sig) {
    struct sigaction current {};
    ::sigaction(sig, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

[[noreturn]] void end_by(int sig) {
    end_running_children();  // before the directory goes: gcc may still write there
    remove_scratch_dir();
    set_action(sig, SIG_DFL);
    unblock(sig);
    ::raise(sig);
    std::_Exit(128 + sig);  // not reached: the default action of each ends the process
}

}  // namespace

int end_signal_fd() { return wake_pipe[0]; }

void end_if_signalled() {
    unsigned char number = 0;
    if (::read(wake_pipe[0], &number, 1) == 1) end_by(number);
}

void end_through_event_loop(QObject *owner) {
    // A launcher that left SIGCHLD ignored would leave no child of F5 to wait for.
    set_action(SIGCHLD, SIG_DFL);
    // A write to an X server that has gone fails instead of ending the editor by SIGPIPE
    // on the spot: Qt then sees the broken connection and calls exit(), which clean-up
    // follows. The children start with the default action again.
    set_action(SIGPIPE, SIG_IGN);
    if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;  // then they end it at once
    auto *notifier = new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, &end_if_signalled);
    for (const int sig : end_signals) {
        if (ignored_at_start(sig)) continue;
        set_action(sig, note_signal);
        unblock(sig);
    }
}
