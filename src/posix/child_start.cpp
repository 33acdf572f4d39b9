#include "child_start.h"

#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using SignalFlags = std::array<bool, NSIG>;

// As a shell keeps them, what the launcher ignored stays ignored (nohup keeps the user's
// programs immune to the hangup too), except the two that a program expects at their
// defaults: SIGCHLD, or it finds no child to wait for, and SIGPIPE, or it writes on into
// a pipe whose reader is gone.
SignalFlags ignored_by_launcher() {
    SignalFlags ignored{};
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action {};
        ignored[sig] = ::sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
    }
    ignored[SIGCHLD] = ignored[SIGPIPE] = false;
    return ignored;
}

// Read as the program is loaded, before main() sets actions of the editor's own.
const SignalFlags kept_ignored = ignored_by_launcher();

// The paths that execvp would try for file, in its order: file itself when it holds a
// slash, else file in each directory of PATH, an empty entry meaning the working
// directory; or the error when there is none to try.
struct Candidates {
    std::vector<std::string> paths;
    int error = 0;
};

Candidates exec_candidates(const char *file) {
    if (*file == '\0') return {{}, ENOENT};
    if (std::strchr(file, '/')) return {{file}, 0};
    if (std::strlen(file) > NAME_MAX) return {{}, ENAMETOOLONG};
    const char *search = std::getenv("PATH");
    const std::string path = search ? search : "/bin:/usr/bin";  // the C library's default
    Candidates found;
    for (size_t begin = 0;;) {
        const size_t end = std::min(path.find(':', begin), path.size());
        const std::string dir = path.substr(begin, end - begin);
        std::string candidate = dir.empty() ? std::string(file) : dir + '/' + file;
        if (candidate.size() < PATH_MAX) found.paths.push_back(std::move(candidate));
        if (end == path.size()) break;
        begin = end + 1;
    }
    if (found.paths.empty()) found.error = ENOENT;
    return found;
}

// Everything the child does between fork and exec is decided before the fork: after it
// only async-signal-safe calls may come, since another thread may have held a lock.
struct ExecPlan {
    std::vector<char *> paths;  // tried in order
    char *const *argv;
    int out_fd, err_fd;
    bool own_group;
    pid_t editor;   // the child's parent
    int report_fd;  // close-on-exec: gets the error number when no exec succeeds
    int fd_limit;   // no descriptor is at or above it, where close_range is missing
};

// The highest descriptor number the editor may hold, plus one: read before the fork,
// since sysconf may not be called after it.
int descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return int(std::min<rlim_t>(limit.rlim_cur, INT_MAX));
    const long open_max = ::sysconf(_SC_OPEN_MAX);
    return open_max > 0 ? int(std::min<long>(open_max, INT_MAX)) : 65536;
}

[[noreturn]] void report_failure(const ExecPlan &plan, int error) {
    [[maybe_unused]] const ssize_t written = ::write(plan.report_fd, &error, sizeof error);
    ::_exit(127);
}

// dup2 onto the same number would leave the descriptor to close at exec.
int put_on(int fd, int target) {
    return fd == target ? ::fcntl(fd, F_SETFD, 0) : ::dup2(fd, target);
}

// What the editor inherited from its launcher, or a library opened without close-on-exec,
// is not the child's: a launcher that waits for the end of a pipe it gave the editor
// would wait for the user's program too. The report pipe stays until the exec closes it.
void close_inherited_descriptors(int keep, int limit) {
    const auto close_from = [limit](int first, unsigned last) {  // both included
        if (unsigned(first) > last) return;
        if (::close_range(unsigned(first), last, 0) == 0) return;  // Linux 5.9 and later
        for (int fd = first; unsigned(fd) <= last && fd < limit; ++fd) ::close(fd);
    };
    const int first = STDERR_FILENO + 1;
    if (keep < first) return close_from(first, ~0U);
    close_from(first, unsigned(keep) - 1);
    close_from(keep + 1, ~0U);
}

void reset_signal_actions() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig == SIGKILL || sig == SIGSTOP) continue;
        struct sigaction action {};
        action.sa_handler = kept_ignored[sig] ? SIG_IGN : SIG_DFL;
        ::sigaction(sig, &action, nullptr);  // the C library's own signals refuse: fine
    }
}

// Tries each path as execvp does: a missing or unreadable one is passed over, any other
// error ends the search, and a refused one is what is reported when none works.
[[noreturn]] void exec_child(const ExecPlan &plan) {
    reset_signal_actions();
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_failure(plan, errno);
    // Killed between the fork and the line above, the editor sends no signal any more.
    if (::getppid() != plan.editor) ::_exit(127);
    if (plan.own_group && ::setpgid(0, 0) != 0) report_failure(plan, errno);
    if (put_on(plan.out_fd, STDOUT_FILENO) < 0 || put_on(plan.err_fd, STDERR_FILENO) < 0)
        report_failure(plan, errno);
    close_inherited_descriptors(plan.report_fd, plan.fd_limit);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = ENOENT;
    bool refused = false;
    for (char *path : plan.paths) {
        ::execve(path, plan.argv, environ);
        error = errno;
        switch (error) {
        case EACCES: refused = true; break;
        case ENOENT: case ENOTDIR: case ESTALE: case ENODEV: case ETIMEDOUT: break;
        default: report_failure(plan, error);
        }
    }
    report_failure(plan, refused ? EACCES : error);
}

// Waits for the child's word on its exec: nothing once the exec closed the pipe.
int read_report(int report_fd) {
    int error = 0;
    ssize_t n;
    while ((n = ::read(report_fd, &error, sizeof error)) < 0 && errno == EINTR) {}
    return n == sizeof error ? error : 0;
}

}  // namespace

int start_child(const ChildStart &start, pid_t &pid) {
    const Candidates candidates = exec_candidates(start.argv[0]);
    if (candidates.error != 0) return candidates.error;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    ExecPlan plan{{}, start.argv, start.out_fd, start.err_fd, start.own_group, ::getpid(),
                  report[1], descriptor_limit()};
    for (const std::string &path : candidates.paths) plan.paths.push_back(const_cast<char *>(path.c_str()));

    // None of the editor's handlers may run in the child before its actions are reset:
    // they would act for the editor (one writes to its signal pipe).
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    // vfork, as posix_spawn starts its children: the child borrows the editor's memory
    // until its exec instead of a copy, so the editor neither copies its page tables nor
    // takes a fault on each page it writes afterwards (with fork, 13 ms of processor time
    // on each F5 of a hello world). The editor's thread waits meanwhile; the child only
    // reads the plan and makes system calls.
    pid = ::vfork();
    if (pid == 0) exec_child(plan);
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(report[1]);
    const int error = pid < 0 ? fork_error : read_report(report[0]);
    ::close(report[0]);
    if (pid > 0 && error != 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    }
    return error;
}
