// Children on Windows: CreateProcessW with the arguments quoted as the C runtime reads
// them, no console window, both output streams on pipes read by one thread each, the three
// streams the only handles it inherits, and every child in a job object that a stop, or
// the editor's own end, terminates as a whole.
#include "child_run.h"

#include "child_job.h"
#include "kept_output.h"
#include "windows_text.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// From terminating the job to giving up on streams that something outside it holds.
constexpr auto stop_grace = std::chrono::seconds(2);

static_assert(child_job_limits == JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE);

// The job of the child that runs now (the editor runs one at a time), for
// end_running_children(), which the console's control handler calls on a thread of its
// own: it terminates the job while it holds the lock, and the run takes the job back under
// the lock before it closes the job's handle, so that handle is never used once closed.
std::mutex running_lock;
HANDLE running_job = nullptr;

class RunningJob {
public:
    explicit RunningJob(HANDLE job) {
        const std::lock_guard lock(running_lock);
        running_job = job;
    }
    ~RunningJob() { leave(); }
    RunningJob(const RunningJob &) = delete;
    RunningJob &operator=(const RunningJob &) = delete;
    void leave() {
        const std::lock_guard lock(running_lock);
        running_job = nullptr;
    }
};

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
    // Waits for the reader, cancelling its read each tick: after a failure nothing says
    // that the writers are gone, and a read begun after one cancel would wait for them.
    void finish_abandoned() {
        while (reader.get() &&
               ::WaitForSingleObject(reader.get(), child_watch_tick_ms) == WAIT_TIMEOUT)
            abandon();
    }
};

// A job with the limits (child_job_limits: its processes all end when it is terminated or
// its last handle closes, also when the editor ends without closing it); none when they
// cannot be set, since a child outside them could outlive the editor. GetLastError says why.
HANDLE make_job(DWORD limit_flags) {
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (!job) return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = limit_flags;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits,
                                   sizeof limits)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(job);
        ::SetLastError(error);
        return nullptr;
    }
    return job;
}

// Lets the job go without ending what still runs in it: a program that the child started
// apart and left running ("start notepad") lives on after a normal end, as on Linux.
void release_job(HANDLE job) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION no_limits{};
    ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &no_limits,
                              sizeof no_limits);
}

// The editor's standard input, as a handle the child may inherit. Started from the Start
// menu the editor has none; the child then gets the NUL device, where a read meets the end
// at once as on Linux: given none it would wait on the hidden console it runs with.
HANDLE inheritable_stdin() {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE copy = nullptr;
    if (input && input != INVALID_HANDLE_VALUE &&
        ::DuplicateHandle(::GetCurrentProcess(), input, ::GetCurrentProcess(), &copy, 0, TRUE,
                          DUPLICATE_SAME_ACCESS))
        return copy;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr);
    return nul == INVALID_HANDLE_VALUE ? nullptr : nul;
}

// The handles a child inherits, named one by one: its streams, and not whatever else the
// editor or a library in it made inheritable (a launcher waiting for the end of a pipe it
// gave the editor would otherwise wait for the user's program too).
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size)) return;
        initialized_ = true;
        ready_ = ::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                             handles_.data(), handles_.size() * sizeof(HANDLE),
                                             nullptr, nullptr);
    }
    ~InheritedHandles() {
        if (initialized_) ::DeleteProcThreadAttributeList(list());
    }
    InheritedHandles(const InheritedHandles &) = delete;
    InheritedHandles &operator=(const InheritedHandles &) = delete;
    bool ready() const { return ready_; }
    LPPROC_THREAD_ATTRIBUTE_LIST list() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    }

private:
    std::vector<HANDLE> handles_;  // read by CreateProcessW, so kept until then
    std::vector<char> buffer_;
    bool initialized_ = false, ready_ = false;
};

struct Waited {
    bool stopped = false;  // the watch asked for a stop
    QString failure;       // the wait or the stop failed: why
};

// After a failed wait or stop: everything in the job is ended as far as the system lets
// it (the process itself at least), and the streams are given up on.
void end_after_failure(HANDLE process, HANDLE job, Stream &out, Stream &err) {
    if (!::TerminateJobObject(job, 1)) ::TerminateProcess(process, 1);
    out.finish_abandoned();
    err.finish_abandoned();
}

// Waits for the streams to close and the child to end, calling the watch every tick;
// once it asks for a stop the job is terminated. The ticks are what lets Stop and the
// running window act; the wait returns the moment all three have ended, so they add
// nothing to the end of a run. A wait or a stop that fails ends the run at once.
Waited wait_watched(HANDLE process, HANDLE job, Stream &out, Stream &err, const ChildWatch &watch) {
    const HANDLE ends[] = {process, out.reader.get(), err.reader.get()};
    const DWORD tick_ms = watch ? DWORD(child_watch_tick_ms) : INFINITE;
    Waited waited;
    Clock::time_point give_up;
    for (;;) {
        const DWORD woken = ::WaitForMultipleObjects(3, ends, TRUE, tick_ms);
        if (woken == WAIT_FAILED)
            waited.failure = QStringLiteral("cannot wait for it: %1")
                                 .arg(windows_error_text(::GetLastError()));
        if (woken != WAIT_TIMEOUT) break;
        const bool stop = watch();
        if (stop && !waited.stopped) {
            waited.stopped = true;
            give_up = Clock::now() + stop_grace;
            if (!::TerminateJobObject(job, 1)) {
                waited.failure = QStringLiteral("cannot stop it: %1")
                                     .arg(windows_error_text(::GetLastError()));
                break;
            }
        } else if (waited.stopped && Clock::now() >= give_up) {
            out.abandon();
            err.abandon();
        }
    }
    if (!waited.failure.isEmpty()) end_after_failure(process, job, out, err);
    return waited;
}

struct Started {
    Handle process, job;
    QString failure;
};

// Creates the process suspended, with the streams as its standard handles and the only
// handles it inherits; application as for start().
bool create_suspended(const QString &application, const QString &command_line, HANDLE input,
                      const Stream &out, const Stream &err, PROCESS_INFORMATION &info,
                      DWORD &error) {
    std::vector<HANDLE> streams{out.write_end.get(), err.write_end.get()};
    if (input) streams.push_back(input);
    InheritedHandles inherited(streams);
    if (!inherited.ready()) {
        error = ::GetLastError();
        return false;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = out.write_end.get();
    startup.StartupInfo.hStdError = err.write_end.get();
    startup.lpAttributeList = inherited.list();
    std::wstring app = application.toStdWString();
    std::wstring line = command_line.toStdWString();
    // Suspended until it is in the job, so that nothing it starts escapes the job.
    const DWORD flags = CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
                        EXTENDED_STARTUPINFO_PRESENT;
    // A program that crashes ends with its status, without the system's crash dialog:
    // the children inherit the error mode in force when they are created.
    const UINT error_mode = ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const bool created = ::CreateProcessW(app.empty() ? nullptr : app.c_str(), line.data(),
                                          nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                          &startup.StartupInfo, &info);
    error = ::GetLastError();
    ::SetErrorMode(error_mode);
    return created;
}

// Starts the program with the command line, its output on the two streams, inside a new
// job; application names the file to start, or is empty to let Windows find the first
// word of the command line.
Started start(const QString &application, const QString &command_line, DWORD job_limits,
              Stream &out, Stream &err) {
    Started started;
    if (!out.open() || !err.open()) {
        started.failure =
            QStringLiteral("cannot make a pipe: %1").arg(windows_error_text(::GetLastError()));
        return started;
    }
    *started.job.out() = make_job(job_limits);
    if (!started.job.get()) {
        started.failure =
            QStringLiteral("cannot make a job: %1").arg(windows_error_text(::GetLastError()));
        return started;
    }
    Handle input(inheritable_stdin());
    PROCESS_INFORMATION info{};
    DWORD error = 0;
    if (!create_suspended(application, command_line, input.get(), out, err, info, error)) {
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
    if (::ResumeThread(thread.get()) == DWORD(-1)) {
        const DWORD error = ::GetLastError();
        ::TerminateJobObject(started.job.get(), 1);
        started.failure = QStringLiteral("cannot resume it: %1").arg(windows_error_text(error));
        started.process.reset();
    }
    return started;
}

ChildResult run(const QString &application, const QString &command_line, const QString &name,
                DWORD job_limits, const ChildWatch &watch) {
    ChildResult result;
    Stream out, err;
    Started started = start(application, command_line, job_limits, out, err);
    // The write ends belong to the child now: the reads end once it and what it started
    // have closed theirs.
    out.write_end.reset();
    err.write_end.reset();
    if (!started.process.get()) {
        result.failure = QStringLiteral("%1: %2").arg(name, started.failure);
        return result;
    }
    if (!out.start_reading() || !err.start_reading()) {
        const DWORD error = ::GetLastError();  // before the calls below set it again
        ::TerminateJobObject(started.job.get(), 1);
        out.finish();
        err.finish();
        result.failure =
            QStringLiteral("%1: cannot read its output: %2").arg(name, windows_error_text(error));
        return result;
    }
    RunningJob running(started.job.get());
    const Waited waited = wait_watched(started.process.get(), started.job.get(), out, err, watch);
    out.finish();
    err.finish();
    running.leave();
    // Ended with what is left in the job as the job's handle closes.
    if (!waited.failure.isEmpty()) {
        result.failure = QStringLiteral("%1: %2").arg(name, waited.failure);
        return result;
    }
    result.stopped = waited.stopped;
    // Stop ends all; after a normal end what the program left running is its own business.
    if (!result.stopped) release_job(started.job.get());
    DWORD code = 0;
    ::GetExitCodeProcess(started.process.get(), &code);
    result.status = ChildResult::Status::Exited;
    result.exit_code = int(code);
    result.out = out.kept.take(result.stopped);
    result.err = err.kept.take(result.stopped);
    return result;
}

// A program named with a folder is started as that file, also without an ".exe" ending
// (a compiler may leave it out); a bare name is found the way Windows finds programs.
QString application_for(const QString &program) {
    if (!program.contains(u'/') && !program.contains(u'\\')) return QString();
    return QString(program).replace(u'/', u'\\');
}

// A program of the system's own, such as cmd.exe, not whatever an environment variable
// or the search path names.
QString system_program(const QString &name) {
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return name;
    return QString::fromWCharArray(folder, int(n)) + u'\\' + name;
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

ChildResult run_child_in_job(const QStringList &argv, unsigned long job_limits,
                             const ChildWatch &watch) {
    if (argv.isEmpty()) {
        ChildResult failed;
        failed.failure = QStringLiteral("no program named");
        return failed;
    }
    return run(application_for(argv.first()), command_line_for(argv), argv.first(),
               DWORD(job_limits), watch);
}

ChildResult run_child(const QStringList &argv, const ChildWatch &watch) {
    return run_child_in_job(argv, child_job_limits, watch);
}

// With /s, cmd.exe takes off just the outer pair of quotes added here and runs the line
// exactly as typed. Plain /c would take off the line's own first and last quote unless it
// holds exactly two: "C:\Program Files\Git\bin\git.exe" log "--format=%h %s" would fail.
// cmd.exe writes its own output (dir, echo, set, its messages) in its console's output
// code page, the OEM one, where a short Chinese or Korean name can be valid UTF-8 as well
// (学 is D1 A7 in GBK): chcp first makes that UTF-8, in the console the line then runs in,
// which the line's own programs that follow the console's code page follow too. Where chcp
// cannot run (taken away, or blocked by a policy) its status, 9009 or 1, would stay
// cmd's status through a line such as "echo hi", which sets none: "(call )" sets it back to
// 0. After the "&" the line runs as typed, whatever it holds, and gives its own status.
ChildResult run_shell(const QString &command_line, const ChildWatch &watch) {
    const QString cmd = system_program(QStringLiteral("cmd.exe"));
    const QString utf8_console = u'"' + system_program(QStringLiteral("chcp.com")) +
                                 QStringLiteral("\" 65001 >nul 2>&1 & (call ) & ");
    const QString line = QStringLiteral("cmd.exe /s /c \"") + utf8_console + command_line + u'"';
    return run(cmd, line, QStringLiteral("cmd.exe"), child_job_limits, watch);
}

void end_running_children() {
    const std::lock_guard lock(running_lock);
    if (running_job) ::TerminateJobObject(running_job, 1);
}
