/*
 * Runs a program with both output streams captured, then turns the bytes into text. run_child
 * spawns the child on the write ends of two pipes, drains the read ends and only then reaps it;
 * run_shell takes the same path through /bin/sh. Failures travel in the returned values: a
 * ChildResult starts out as FailedToStart and leaves that state once wait_for has an exit status
 * or signal, and read_texts turns that state or undecodable output into a message.
 */
#include "child_run.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char **environ;

namespace {

// A pipe whose ends close themselves.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        // O_CLOEXEC keeps these descriptors out of the started program; the copies that dup2 makes
        // on descriptors 1 and 2 lack the flag and stay open there.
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
        // With -1 stored, a later close does nothing, so the destructor cannot close a number that
        // has been reused since.
        read_end = -1;
    }
    void close_write() {
        if (write_end >= 0) ::close(write_end);
        write_end = -1;
    }
};

QString errno_text(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Reads both pipes side by side until each is closed, so that neither can fill up
// and stall the child while the other is waited on.
void read_both(Pipe &out_pipe, Pipe &err_pipe, QByteArray &out, QByteArray &err) {
    char buffer[65536];
    pollfd fds[2] = {{out_pipe.read_end, POLLIN, 0}, {err_pipe.read_end, POLLIN, 0}};
    QByteArray *sinks[2] = {&out, &err};
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // poll also reports hang-up and errors unasked, so any nonzero revents leads to a
            // read, which then tells data from the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                // poll skips negative descriptors, so a finished stream drops out while the other
                // goes on. A read error ends a stream too, keeping what came before; the Pipe
                // still owns the descriptor.
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
}

ChildResult wait_for(pid_t pid) {
    ChildResult result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            // The status stays FailedToStart here, so message() and read_texts both report this
            // text.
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

}  // namespace

QString ChildResult::message() const {
    switch (status) {
    case Status::FailedToStart: return QStringLiteral("failed to start: %1").arg(failure);
    case Status::Exited: return QStringLiteral("exited with status %1").arg(exit_code);
    case Status::Killed: return QStringLiteral("killed by signal %1").arg(signal);
    }
    return {};
}

ChildResult run_child(const QStringList &argv) {
    ChildResult failed;
    if (argv.isEmpty()) {
        failed.failure = QStringLiteral("no program named");
        return failed;
    }
    std::vector<QByteArray> encoded;
    for (const QString &arg : argv) encoded.push_back(arg.toLocal8Bit());
    std::vector<char *> args;
    // These pointers borrow the buffers in encoded, which must stay alive and unchanged until the
    // spawn call returns.
    for (QByteArray &arg : encoded) args.push_back(arg.data());
    args.push_back(nullptr);

    Pipe out_pipe, err_pipe;
    if (!out_pipe.ok() || !err_pipe.ok()) {
        failed.failure = QStringLiteral("cannot make a pipe: %1").arg(errno_text(errno));
        return failed;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe.write_end, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe.write_end, STDERR_FILENO);
    pid_t pid = 0;
    // The error number is the return value here, not errno.
    const int spawn_error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, the pipe never reaches its end and read_both would wait
    // forever.
    out_pipe.close_write();
    err_pipe.close_write();
    if (spawn_error != 0) {
        failed.failure = QStringLiteral("%1: %2").arg(argv.first(), errno_text(spawn_error));
        return failed;
    }
    QByteArray out, err;
    // Waiting first could deadlock: a child blocked on a full pipe never exits.
    read_both(out_pipe, err_pipe, out, err);
    ChildResult result = wait_for(pid);
    result.out = std::move(out);
    result.err = std::move(err);
    return result;
}

ChildResult run_shell(const QString &command_line) {
    return run_child({QStringLiteral("/bin/sh"), QStringLiteral("-c"), command_line});
}

ChildTexts read_texts(const ChildResult &child, const QString &what) {
    if (child.status == ChildResult::Status::FailedToStart)
        return {{}, {}, QStringLiteral("cannot start %1: %2").arg(what, child.failure)};
    std::optional<QString> out = decode_output(child.out);
    std::optional<QString> err = decode_output(child.err);
    // One undecodable stream discards both texts.
    if (!out || !err) return {{}, {}, QStringLiteral("the output of %1 is not text").arg(what)};
    return {std::move(*out), std::move(*err), std::nullopt};
}

std::optional<QString> decode_output(const QByteArray &bytes) {
    // Keep a leading byte-order mark: the dialog shows the output with nothing cut.
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    // Being stateless, the decoder counts a character cut off at the end as an error instead of
    // holding it for a next call.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    if (text.contains(u'\r')) {
        // Pairs go first: "a\r\nb\rc" becomes "a\nb\nc", while replacing lone returns first would
        // turn the pair into two line breaks.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    return text;
}
