// The figures measured inside the editor's process, each beside its reference, with
// Google Benchmark. Every iteration runs the figure and its reference once each, in a
// random order, so that both see the same load; the benchmark's time is the
// figure's, and the counters give the reference's time and the ratio of the two.
//   f5/<program>     the F5 handler, from its start to the output dialog being asked to
//                    show (dialogs answered by a script), beside the same by hand:
//                    /bin/sh -c 'gcc f.c -o f && ./f' from its start to its end; the
//                    counter own_cpu_ms is the processor time of the handler itself
//   key_release/<size>   the release of a key just typed into the editor, through the
//                    key map, beside copying the editor's text once (toRawText() alone)
//   line_at_offset/<size>   the line in the middle of an output, asked of the output
//                    view's accessibility as a screen reader asks for the line under the
//                    caret, beside the same question to Qt's QPlainTextEdit (read-only,
//                    not wrapping) holding the same text
#include "build_run.h"
#include "code_editor.h"
#include "dialogs.h"
#include "editor_window.h"
#include "output_view.h"
#include "paint_watch.h"  // Clock
#include "programs.h"
#include "startup.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <tuple>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr qint64 KB = 1024;
constexpr qint64 MB = 1024 * KB;

// Where the editor keeps its scratch files and the shell line its f.c and f.
QTemporaryDir &work_dir() {
    static QTemporaryDir dir(QStringLiteral("/tmp/ravo-bench-XXXXXX"));
    return dir;
}

QString work_path(const QString &name) { return work_dir().path() + u'/' + name; }

std::unique_ptr<EditorWindow> make_window() {
    EditorState state;
    state.font = QStringLiteral("Arial, Microsoft YaHei, Noto Sans");
    state.os_system = system_name();
    state.os_user = login_name();
    state.tmp_file = scratch_source_path(state.os_system, state.os_user, work_dir().path());
    auto window = std::make_unique<EditorWindow>(std::move(state));
    window->show();
    return window;
}

// Windows live until the end of main, before the application object goes.
std::map<QString, std::unique_ptr<EditorWindow>> &windows() {
    static std::map<QString, std::unique_ptr<EditorWindow>> all;
    return all;
}

// The window for a text, made once: setting a 10 MB text costs more than the figure.
EditorWindow &window_with(const QString &key, const std::function<QString()> &text) {
    auto &window = windows()[key];
    if (!window) {
        window = make_window();
        window->input_text()->setPlainText(text());
        QCoreApplication::processEvents();
    }
    return *window;
}

void write_file(const QString &path, const QString &text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", qPrintable(path));
    file.write(text.toUtf8());
}

double seconds_since(Clock::time_point start, Clock::time_point end = Clock::now()) {
    return std::chrono::duration<double>(end - start).count();
}

// One run of a figure or a reference: its time in seconds, or nothing when it failed.
using Measure = std::function<std::optional<double>()>;

// Which of the two goes first is drawn for every pair, so that neither always runs on
// what the other left warm.
void side_by_side(benchmark::State &state, const Measure &figure, const Measure &reference) {
    static std::minstd_rand coin(7);
    double figure_total = 0, reference_total = 0;
    for (auto _ : state) {
        const bool reference_first = coin() % 2 == 0;
        std::optional<double> first = reference_first ? reference() : figure();
        std::optional<double> second = first ? (reference_first ? figure() : reference()) : first;
        if (!first || !second) {
            state.SkipWithError("a run failed; see the standard error stream");
            return;
        }
        if (reference_first) std::swap(first, second);
        state.SetIterationTime(*first);
        figure_total += *first;
        reference_total += *second;
    }
    state.counters["reference_ms"] =
        benchmark::Counter(reference_total * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = figure_total / reference_total;
}

// The dialogs of an F5 whose output is not shown: each records when it was asked for.
struct DialogLog {
    Clock::time_point asked;
    QString kind;
};

DialogLog &install_scripted_dialogs() {
    static DialogLog log;
    Dialogs &d = dialogs();
    d.information = [](QWidget *, const QString &, const QString &) {
        log = {Clock::now(), QStringLiteral("information")};
    };
    d.error = [](QWidget *, const QString &, const QString &text) {
        log = {Clock::now(), QStringLiteral("error: ") + text.left(300)};
    };
    d.own_error = d.error;
    return log;
}

// The processor time of the calling thread: the editor's own work, not its children's.
double thread_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Adds the processor time the handler itself used to own_cpu: what the editor adds to
// the children it waits for, free of the noise of a shared machine.
Measure f5_in_editor(EditorWindow &window, double &own_cpu) {
    return [&window, &own_cpu]() -> std::optional<double> {
        DialogLog &log = install_scripted_dialogs();
        log.kind.clear();
        const double cpu_before = thread_cpu_seconds();
        const Clock::time_point start = Clock::now();
        window.run_code();
        own_cpu += thread_cpu_seconds() - cpu_before;
        if (log.kind != u"information") {
            qWarning("no output dialog: %s", qPrintable(log.kind));
            return std::nullopt;
        }
        return seconds_since(start, log.asked);
    };
}

int run_shell_line(const QString &line) {
    const QByteArray command = line.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const char *argv[] = {"/bin/sh", "-c", command.constData(), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char **>(argv), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

// The floor: what a person types in a shell, with f.c already saved.
Measure f5_by_hand(const QString &program) {
    const QString source = work_path(QStringLiteral("f.c"));
    const QString executable = work_path(QStringLiteral("f"));
    const QString line = QStringLiteral("gcc %1 -o %2 && %2").arg(source, executable);
    return [=]() -> std::optional<double> {
        write_file(source, trim_content(program));
        const Clock::time_point start = Clock::now();
        const int status = run_shell_line(line);
        const double elapsed = seconds_since(start);
        QFile::remove(executable);  // as the editor's cleanup does after each run
        if (status != 0) {
            qWarning("the shell line failed: %s", qPrintable(line));
            return std::nullopt;
        }
        return elapsed;
    };
}

void f5(benchmark::State &state, const QString &program) {
    EditorWindow &window = window_with(program, [&] { return program; });
    double own_cpu = 0;
    side_by_side(state, f5_in_editor(window, own_cpu), f5_by_hand(program));
    state.counters["own_cpu_ms"] = benchmark::Counter(own_cpu * 1000, benchmark::Counter::kAvgIterations);
}

// C-like lines of 64 characters up to the size.
QString text_of_size(qint64 size) {
    const QString line = QStringLiteral("    printf(\"%d: the quick brown fox jumps over\\n\", 1234567);\n");
    QString text;
    text.reserve(size);
    while (text.size() + line.size() <= size) text += line;
    text += QString(size - text.size(), u'x');
    return text;
}

QString size_name(qint64 size) {
    return size >= MB ? QStringLiteral("%1MB").arg(size / MB) : QStringLiteral("%1KB").arg(size / KB);
}

void send_key(QWidget *widget, QEvent::Type type, int key, const QString &text) {
    QKeyEvent event(type, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(widget, &event);
}

// Types an x, or takes back the x typed before, so that every release follows a change
// of the text and the text keeps its size.
Measure release_after_typing(EditorWindow &window, qint64 size) {
    return [&window, size]() -> std::optional<double> {
        const bool typed = window.input_text()->document()->characterCount() - 1 > size;
        const int key = typed ? Qt::Key_Backspace : Qt::Key_X;
        const QString text = typed ? QStringLiteral("\b") : QStringLiteral("x");
        send_key(window.input_text(), QEvent::KeyPress, key, text);
        const Clock::time_point start = Clock::now();
        send_key(window.input_text(), QEvent::KeyRelease, key, text);
        return seconds_since(start);
    };
}

// The copy is freed within the time, as each key release frees the snapshot it replaces.
Measure copy_text_once(EditorWindow &window) {
    return [&window]() -> std::optional<double> {
        const Clock::time_point start = Clock::now();
        {
            QString text = window.input_text()->document()->toRawText();
            benchmark::DoNotOptimize(text);
        }
        return seconds_since(start);
    };
}

void key_release(benchmark::State &state, qint64 size) {
    EditorWindow &window = window_with(size_name(size), [size] { return text_of_size(size); });
    window.on_insert();
    side_by_side(state, release_after_typing(window, size), copy_text_once(window));
    const qsizetype snapshot = window.state().user_input.size();
    if (snapshot != size && snapshot != size + 1) state.SkipWithError("no snapshot was taken");
}

// The same text in the output view and in Qt's own read-only text widget, made once.
struct TextReaders {
    std::unique_ptr<OutputView> view;
    std::unique_ptr<QPlainTextEdit> plain;
};

std::map<qint64, TextReaders> &text_readers() {
    static std::map<qint64, TextReaders> all;
    return all;
}

TextReaders &readers_of(qint64 size) {
    TextReaders &readers = text_readers()[size];
    if (!readers.view) {
        const QString text = text_of_size(size);
        readers.view = std::make_unique<OutputView>(text);
        readers.plain = std::make_unique<QPlainTextEdit>();
        readers.plain->setReadOnly(true);
        readers.plain->setLineWrapMode(QPlainTextEdit::NoWrap);
        readers.plain->setPlainText(text);
    }
    return readers;
}

// One question for the line at the offset, through the widget's accessibility.
Measure line_at(QWidget &widget, qsizetype offset) {
    return [&widget, offset]() -> std::optional<double> {
        QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&widget)->textInterface();
        int start = -1, end = -1;
        const Clock::time_point begin = Clock::now();
        const QString line = text->textAtOffset(int(offset), QAccessible::LineBoundary, &start, &end);
        const double elapsed = seconds_since(begin);
        if (line.isEmpty() || start > offset || end <= offset) {
            qWarning("no line at %lld", qint64(offset));
            return std::nullopt;
        }
        return elapsed;
    };
}

void line_at_offset(benchmark::State &state, qint64 size) {
    TextReaders &readers = readers_of(size);
    const qsizetype middle = size / 2;
    side_by_side(state, line_at(*readers.view, middle), line_at(*readers.plain, middle));
}

void register_all() {
    using benchmark::RegisterBenchmark;
    const std::tuple<const char *, QString, int> programs[] = {
        {"f5/hello", hello_program(), 41},
        {"f5/2000_lines", long_program(2000), 41},
    };
    for (const auto &[name, program, runs] : programs)
        RegisterBenchmark(name, f5, program)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(runs);
    const std::pair<qint64, int> sizes[] = {{10 * KB, 400}, {1 * MB, 20}, {10 * MB, 3}};
    for (const auto &[size, iterations] : sizes)
        RegisterBenchmark(("key_release/" + size_name(size).toStdString()).c_str(), key_release, size)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations)->Repetitions(9);
    for (const qint64 size : {1 * MB, 10 * MB})
        RegisterBenchmark(("line_at_offset/" + size_name(size).toStdString()).c_str(), line_at_offset, size)
            ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200)->Repetitions(9);
}

}  // namespace

int main(int argc, char *argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    if (!work_dir().isValid()) qFatal("cannot make a scratch directory");
    register_all();
    benchmark::AddCustomContext("qt_version", qVersion());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    windows().clear();
    text_readers().clear();
    return 0;
}
