// Children on Windows: CreateProcessW with the arguments quoted as the C runtime reads
// them, no console window, both output streams on pipes read by one thread each, and every
// child in a job object that a stop, or the editor's own end, terminates as a whole.
#include "child_run.h"

#include "kept_output.h"
#include "windows_text.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;
// From terminating the job to giving up on streams that something outside it holds.
constexpr auto stop_grace = std::chrono::seconds(2);

// The job of the child that runs now; the editor runs one child at a time.
HANDLE running_job = nullptr;

// A handle that closes itself.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ~Handle() { reset(); }
    Handle(Handle &&other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
    Handle &operator=(Handle &&) = delete;
    HANDLE get() const { return h_; }
    HANDLE *out() { return &h_; }
    void reset() {
        if (h_) ::CloseHandle(h_);
        h_ = nullptr;
    }

private:
    HANDLE h_ = nullptr;
};

// One output stream: a pipe whose write end the child inherits and whose read end a
// thread of its own reads until every writer has closed it, keeping what the cap allows.
struct Stream {
    Handle read_end, write_end;
    KeptOutput kept;
    Handle reader;  // the reading thread

    bool open() {
        SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        if (!::CreatePipe(read_end.out(), write_end.out(), &inheritable, 0)) return false;
        return ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
    }
    static DWORD WINAPI read_all(void *self) {
        auto *stream = static_cast<Stream *>(self);
        char buffer[65536];
        DWORD n = 0;
        while (::ReadFile(stream->read_end.get(), buffer, sizeof buffer, &n, nullptr) && n > 0)
            stream->kept.append(QByteArrayView(buffer, qsizetype(n)));
        return 0;
    }
    bool start_reading() {
        *reader.out() = ::CreateThread(nullptr, 0, &Stream::read_all, this, 0, nullptr);
        return reader.get() != nullptr;
    }
    // A writer outside the job keeps the pipe open: its read is cancelled.
    void abandon() {
        if (reader.get()) ::CancelSynchronousIo(reader.get());
    }
    void finish() {
        if (reader.get()) ::WaitForSingleObject(reader.get(), INFINITE);
    }
};

// A job whose processes all end when it is terminated or its last handle closes, also
// when the editor ends without closing it.
HANDLE make_job() {
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

// The editor's standard input, as a handle the child may inherit; none when it has none.
HANDLE inheritable_stdin() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!input || input == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE copy = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), input, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

// Waits for the streams to close and the child to end, calling the watch every tick;
// once it asks for a stop the job is terminated. Returns whether it was stopped.
bool wait_watched(HANDLE process, HANDLE job, Stream &out, Stream &err, const ChildWatch &watch) {
    const HANDLE ends[] = {process, out.reader.get(), err.reader.get()};
    const DWORD tick_ms = watch ? DWORD(child_watch_tick_ms) : INFINITE;
    bool stopped = false;
    Clock::time_point give_up;
    while (::WaitForMultipleObjects(3, ends, TRUE, tick_ms) == WAIT_TIMEOUT) {
        const bool stop = watch();
        if (stop && !stopped) {
            ::TerminateJobObject(job, 1);
            stopped = true;
            give_up = Clock::now() + stop_grace;
        } else if (stopped && Clock::now() >= give_up) {
            out.abandon();
            err.abandon();
        }
    }
    return stopped;
}

struct Started {
    Handle process, job;
    QString failure;
};

// Starts the program with the command line, its output on the two streams, inside a new
// job; application names the file to start, or is empty to let Windows find the first
// word of the command line.
Started start(const QString &application, QString command_line, Stream &out, Stream &err) {
    Started started;
    if (!out.open() || !err.open()) {
        started.failure =
            QStringLiteral("cannot make a pipe: %1").arg(windows_error_text(::GetLastError()));
        return started;
    }
    *started.job.out() = make_job();
    if (!started.job.get()) {
        started.failure =
            QStringLiteral("cannot make a job: %1").arg(windows_error_text(::GetLastError()));
        return started;
    }
    Handle input(inheritable_stdin());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = out.write_end.get();
    startup.hStdError = err.write_end.get();
    PROCESS_INFORMATION info{};
    std::wstring app = application.toStdWString();
    std::wstring line = command_line.toStdWString();
    // Suspended until it is in the job, so that nothing it starts escapes the job.
    const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    // A program that crashes ends with its status, without the system's crash dialog:
    // the children inherit the error mode in force when they are created.
    const UINT error_mode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const bool created =
        ::CreateProcessW(app.empty() ? nullptr : app.c_str(), line.data(), nullptr, nullptr,
                         TRUE, flags, nullptr, nullptr, &startup, &info);
    const DWORD error = ::GetLastError();
    ::SetErrorMode(error_mode);
    if (!created) {
        started.failure = windows_error_text(error);
        return started;
    }
    Handle thread(info.hThread);
    *started.process.out() = info.hProcess;
    if (!::AssignProcessToJobObject(started.job.get(), info.hProcess)) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(info.hProcess, 1);
        started.failure =
            QStringLiteral("cannot put it in a job: %1").arg(windows_error_text(error));
        started.process.reset();
        return started;
    }
    ::ResumeThread(thread.get());
    return started;
}

// With shell, the output is kept as the shell's encoding is read (locale_text.h).
ChildResult run(const QString &application, const QString &command_line, const QString &name,
                const ChildWatch &watch, bool shell = false) {
    ChildResult result;
    Stream out, err;
    Started started = start(application, command_line, out, err);
    // The write ends belong to the child now: the reads end once it and what it started
    // have closed theirs.
    out.write_end.reset();
    err.write_end.reset();
    if (!started.process.get()) {
        result.failure = QStringLiteral("%1: %2").arg(name, started.failure);
        return result;
    }
    if (!out.start_reading() || !err.start_reading()) {
        ::TerminateJobObject(started.job.get(), 1);
        out.finish();
        err.finish();
        result.failure = QStringLiteral("%1: cannot read its output: %2")
                             .arg(name, windows_error_text(::GetLastError()));
        return result;
    }
    running_job = started.job.get();
    result.stopped = wait_watched(started.process.get(), started.job.get(), out, err, watch);
    out.finish();
    err.finish();
    running_job = nullptr;
    DWORD code = 0;
    ::GetExitCodeProcess(started.process.get(), &code);
    result.status = ChildResult::Status::Exited;
    result.exit_code = int(code);
    result.out = out.kept.take(shell);
    result.err = err.kept.take(shell);
    return result;
}

// A program named with a folder is started as that file, also without an ".exe" ending
// (a compiler may leave it out); a bare name is found the way Windows finds programs.
QString application_for(const QString &program) {
    if (!program.contains(u'/') && !program.contains(u'\\')) return QString();
    return QString(program).replace(u'/', u'\\');
}

// The system's own cmd.exe, not whatever an environment variable names.
QString command_interpreter() {
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return QStringLiteral("cmd.exe");
    return QString::fromWCharArray(folder, int(n)) + QStringLiteral("\\cmd.exe");
}

}  // namespace

QString quote_argument(const QString &arg) {
    const auto special = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'"';
    };
    if (!arg.isEmpty() && std::none_of(arg.begin(), arg.end(), special)) return arg;
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped; others stay.
        quoted += QString(c == u'"' ? 2 * backslashes + 1 : backslashes, u'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted += QString(2 * backslashes, u'\\');  // before the closing quote
    quoted += u'"';
    return quoted;
}

QString command_line_for(const QStringList &argv) {
    QStringList quoted;
    for (const QString &arg : argv) quoted << quote_argument(arg);
    return quoted.join(u' ');
}

ChildResult run_child(const QStringList &argv, const ChildWatch &watch) {
    if (argv.isEmpty()) {
        ChildResult failed;
        failed.failure = QStringLiteral("no program named");
        return failed;
    }
    return run(application_for(argv.first()), command_line_for(argv), argv.first(), watch);
}

// cmd.exe takes the rest of its command line after /c as the command, exactly as typed.
ChildResult run_shell(const QString &command_line, const ChildWatch &watch) {
    const QString cmd = command_interpreter();
    ChildResult result =
        run(cmd, QStringLiteral("cmd.exe /c ") + command_line, QStringLiteral("cmd.exe"), watch,
            true);
    result.shell = true;
    return result;
}

void end_running_children() {
    if (running_job) ::TerminateJobObject(running_job, 1);
}
