#include "child_run.h"

#include "child_start.h"
#include "end_signals.h"
#include "kept_output.h"
#include "locale_text.h"
#include "process_tree.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

// A pipe whose ends close themselves.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read_end = fds[0];
            write_end = fds[1];
        }
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    bool ok() const { return read_end >= 0; }
    void close_read() {
        if (read_end >= 0) ::close(read_end);
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
};

QString errno_text(int error) { return system_text(std::strerror(error)); }

using Clock = std::chrono::steady_clock;
constexpr auto term_grace = std::chrono::seconds(2);  // from SIGTERM to SIGKILL
constexpr auto kill_grace = std::chrono::seconds(2);  // from SIGKILL to giving up on the streams

// Both output streams of a child, read side by side so that neither can fill up and
// stall the child while the other is waited on; what is kept of each is capped. The wait
// is outside the event loop, so it watches the end signals' pipe too: a signal that ends
// the editor acts at once.
class Capture {
public:
    Capture(const Pipe &out_pipe, const Pipe &err_pipe)
        : fds_{{out_pipe.read_end, POLLIN, 0}, {err_pipe.read_end, POLLIN, 0},
               {end_signal_fd(), POLLIN, 0}} {}

    bool open() const { return open_count_ > 0; }

    // Waits up to timeout_ms (-1: without limit) for output and reads what came; once
    // both streams are closed it only waits.
    void read_some(int timeout_ms) {
        if (::poll(fds_, 3, timeout_ms) <= 0) return;
        if (fds_[2].revents != 0) end_if_signalled();
        for (int i = 0; i < 2; ++i) {
            if (fds_[i].fd < 0 || fds_[i].revents == 0) continue;
            const ssize_t n = ::read(fds_[i].fd, buffer_, sizeof buffer_);
            if (n > 0) {
                sinks_[i]->append(QByteArrayView(buffer_, n));
            } else if (n == 0 || errno != EINTR) {
                fds_[i].fd = -1;
                --open_count_;
            }
        }
    }

    // Whatever still holds the streams is no longer waited for.
    void abandon() {
        fds_[0].fd = fds_[1].fd = -1;
        open_count_ = 0;
    }

    KeptOutput out, err;

private:
    pollfd fds_[3];
    KeptOutput *sinks_[2] = {&out, &err};
    int open_count_ = 2;
    char buffer_[65536];
};

// The tree of the child that runs now, for end_running_children(), which may come from
// another thread: Qt's Wayland plugin reports a lost compositor from its own. Whoever
// signals or scans the tree holds the lock; the child leaves it before it is reaped, so
// that its process ID is never someone else's while it is here.
std::mutex running_lock;
ProcessTree *running_tree = nullptr;

class RunningChild {
public:
    explicit RunningChild(ProcessTree &tree) {
        const std::lock_guard lock(running_lock);
        running_tree = &tree;
    }
    ~RunningChild() { leave(); }
    void leave() {
        const std::lock_guard lock(running_lock);
        running_tree = nullptr;
    }
};

void signal_tree(ProcessTree &tree, int sig) {
    const std::lock_guard lock(running_lock);
    signal_members(tree, sig);
}

bool tree_gone(ProcessTree &tree) {
    const std::lock_guard lock(running_lock);
    return live_members(tree).empty();
}

// Ends a child's whole tree on request: SIGTERM first, SIGKILL for what outlives the
// grace time, and at last stops waiting for streams that something unkillable holds.
class Stopper {
public:
    explicit Stopper(ProcessTree &tree) : tree_(tree) {}

    bool started() const { return phase_ != Phase::Idle; }
    bool finished() { return phase_ == Phase::GivenUp || tree_gone(tree_); }

    void start() {
        signal_tree(tree_, SIGTERM);
        phase_ = Phase::Terminating;
        deadline_ = Clock::now() + term_grace;
    }

    // Called every tick once started.
    void advance(Capture &capture) {
        if (phase_ == Phase::GivenUp) return;
        if (phase_ == Phase::Killing) signal_tree(tree_, SIGKILL);  // latecomers too
        if (Clock::now() < deadline_) return;
        if (phase_ == Phase::Terminating) {
            signal_tree(tree_, SIGKILL);
            phase_ = Phase::Killing;
            deadline_ = Clock::now() + kill_grace;
        } else {
            ::kill(tree_.root, SIGKILL);  // still ours to reap, so never someone else
            capture.abandon();
            phase_ = Phase::GivenUp;
        }
    }

private:
    enum class Phase { Idle, Terminating, Killing, GivenUp };
    ProcessTree &tree_;
    Phase phase_ = Phase::Idle;
    Clock::time_point deadline_;
};

// Whether the child has ended, leaving it unreaped so that its process ID stays ours.
bool has_exited(pid_t pid) {
    siginfo_t info;
    info.si_pid = 0;
    return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Rounded up: a wait cut short would only spin until the tick is due.
int ms_until(Clock::time_point when) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
    return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Reads the streams and waits for the child's end, calling the watch every tick, and
// stops the whole tree once the watch asks for it.
bool capture_watched(pid_t pid, Capture &capture, Stopper &stopper, const ChildWatch &watch) {
    const auto tick = std::chrono::milliseconds(child_watch_tick_ms);
    auto next_tick = Clock::now() + tick;
    int idle_ms = 1;  // the streams closed just before the child ended: look again soon
    for (;;) {
        if (!capture.open() && has_exited(pid) && (!stopper.started() || stopper.finished()))
            return stopper.started();
        const int wait_ms = ms_until(next_tick);
        if (capture.open()) {
            capture.read_some(wait_ms);
        } else {
            capture.read_some(std::min(wait_ms, idle_ms));
            idle_ms = std::min(idle_ms * 2, child_watch_tick_ms);
        }
        if (Clock::now() < next_tick) continue;
        next_tick = Clock::now() + tick;
        const bool stop = watch();
        if (stopper.started()) stopper.advance(capture);
        else if (stop) stopper.start();
    }
}

ChildResult wait_for(pid_t pid) {
    ChildResult result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.failure = QStringLiteral("cannot wait for the child: %1").arg(errno_text(errno));
            return result;
        }
    }
    if (WIFSIGNALED(status)) {
        result.status = ChildResult::Status::Killed;
        result.signal = WTERMSIG(status);
    } else {
        result.status = ChildResult::Status::Exited;
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

ino_t inode_of(int fd) {
    struct stat info;
    return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

bool has_controlling_terminal() {
    const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A group of its own lets a stop reach all the child started, even what left the
// streams. But a member of a group other than the terminal's foreground group is stopped
// by SIGTTIN when it reads the terminal, so with a terminal in reach the child stays in
// the editor's group, and a stop finds its tree by parentage and by the pipes it holds.
bool child_gets_own_group() {
    return !::isatty(STDIN_FILENO) && !has_controlling_terminal();
}

// A shorter grace than a stop's: whoever ends the editor waits for it.
constexpr auto end_term_grace = std::chrono::milliseconds(500);
constexpr auto end_kill_grace = std::chrono::milliseconds(300);

// Polls until the tree is gone or the time is up; the caller holds the lock.
bool gone_within(ProcessTree &tree, Clock::duration grace) {
    const auto deadline = Clock::now() + grace;
    for (;;) {
        if (live_members(tree).empty()) return true;
        if (Clock::now() >= deadline) return false;
        ::poll(nullptr, 0, 20);
    }
}

}  // namespace

ChildResult run_child(const QStringList &argv, const ChildWatch &watch) {
    ChildResult failed;
    if (argv.isEmpty()) {
        failed.failure = QStringLiteral("no program named");
        return failed;
    }
    // As the user's terminal would pass them: a shell command's output then comes back
    // in the encoding that it is read in.
    std::vector<QByteArray> encoded;
    for (const QString &arg : argv) {
        std::optional<QByteArray> bytes = to_locale_encoding(arg);
        if (!bytes) {
            failed.failure = QStringLiteral("the locale's encoding lacks a character of: %1").arg(arg);
            return failed;
        }
        encoded.push_back(std::move(*bytes));
    }
    std::vector<char *> args;
    for (QByteArray &arg : encoded) args.push_back(arg.data());
    args.push_back(nullptr);

    Pipe out_pipe, err_pipe;
    if (!out_pipe.ok() || !err_pipe.ok()) {
        failed.failure = QStringLiteral("cannot make a pipe: %1").arg(errno_text(errno));
        return failed;
    }
    const bool own_group = watch && child_gets_own_group();
    pid_t pid = 0;
    const int start_error =
        start_child({args.data(), out_pipe.write_end, err_pipe.write_end, own_group}, pid);
    out_pipe.close_write();
    err_pipe.close_write();
    if (start_error != 0) {
        failed.failure = QStringLiteral("%1: %2").arg(argv.first(), errno_text(start_error));
        return failed;
    }
    ProcessTree tree;
    tree.root = pid;
    tree.own_group = own_group;
    tree.pipes = {inode_of(out_pipe.read_end), inode_of(err_pipe.read_end)};
    RunningChild running(tree);
    Capture capture(out_pipe, err_pipe);
    bool stopped = false;
    if (watch) {
        Stopper stopper(tree);
        stopped = capture_watched(pid, capture, stopper, watch);
    } else {
        while (capture.open()) capture.read_some(-1);
    }
    running.leave();
    ChildResult result = wait_for(pid);
    result.stopped = stopped;
    result.out = capture.out.take(stopped);
    result.err = capture.err.take(stopped);
    return result;
}

void end_running_children() {
    const std::lock_guard lock(running_lock);
    if (!running_tree) return;
    for (const int sig : {SIGTERM, SIGKILL}) {
        signal_members(*running_tree, sig);
        if (gone_within(*running_tree, sig == SIGTERM ? end_term_grace : end_kill_grace)) return;
    }
}

ChildResult run_shell(const QString &command_line, const ChildWatch &watch) {
    return run_child({QStringLiteral("/bin/sh"), QStringLiteral("-c"), command_line}, watch);
}
