// Runaway programs and long outputs: stopping a run through the running window, with
// the real gcc and real processes, and showing long outputs whole.
#include "build_run.h"
#include "child_run.h"
#include "code_editor.h"
#include "dialogs.h"
#include "editor_window.h"
#include "kept_output.h"
#include "kept_output_checks.h"
#include "output_box.h"
#include "output_view.h"
#include "running_window.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <set>
#include <utility>

namespace {

// ---- processes, seen through /proc independently of the code under test

struct ProcessEntry {
    pid_t pid, parent;
    char state;
};

std::vector<ProcessEntry> process_table() {
    std::vector<ProcessEntry> table;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = name.toInt(&numeric);
        if (!numeric) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2) continue;
        table.push_back({pid, pid_t(fields[1].toInt()), fields[0].isEmpty() ? 'X' : fields[0][0]});
    }
    return table;
}

// Every process below the test process.
std::set<pid_t> descendants_of_self() {
    const std::vector<ProcessEntry> table = process_table();
    std::set<pid_t> found;
    std::vector<pid_t> parents{::getpid()};
    while (!parents.empty()) {
        const pid_t parent = parents.back();
        parents.pop_back();
        for (const ProcessEntry &p : table)
            if (p.parent == parent && found.insert(p.pid).second) parents.push_back(p.pid);
    }
    return found;
}

// Gone: no such process, or only its zombie is left (an orphan's zombie may linger
// where nothing reaps orphans).
bool process_gone(pid_t pid) {
    for (const ProcessEntry &p : process_table())
        if (p.pid == pid) return p.state == 'Z' || p.state == 'X';
    return true;
}

std::set<pid_t> pids_named_in(const QString &text) {
    std::set<pid_t> pids;
    static const QRegularExpression pid_line(QStringLiteral("^pid (\\d+)$"),
                                             QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &m : pid_line.globalMatch(text))
        pids.insert(pid_t(m.captured(1).toInt()));
    return pids;
}

// ---- the dialogs seam: records the dialogs, keeps the real running window

struct Shown {
    QString kind, title, text;
};

// The real running window, counted when it is shown.
class CountedRunningView : public RunningView {
public:
    CountedRunningView(std::unique_ptr<RunningView> real, int &opened)
        : real_(std::move(real)), opened_(opened) {}
    void open() override {
        ++opened_;
        real_->open();
    }
    void show_progress(const QString &what, int seconds) override { real_->show_progress(what, seconds); }
    bool stop_requested() const override { return real_->stop_requested(); }

private:
    std::unique_ptr<RunningView> real_;
    int &opened_;
};

struct DialogRecord {
    std::vector<Shown> shown;
    int running_windows = 0;  // shown
    int running_windows_made = 0;

    void install() {
        Dialogs script = real_dialogs();
        script.information = [this](QWidget *, const QString &title, const QString &text) {
            shown.push_back({QStringLiteral("information"), title, text});
        };
        script.error = [this](QWidget *, const QString &title, const QString &text) {
            shown.push_back({QStringLiteral("error"), title, text});
        };
        script.own_error = script.error;
        count_running_windows(script);
        dialogs() = script;
    }
    void count_running_windows(Dialogs &d) {
        d.running = [this](QWidget *parent) -> std::unique_ptr<RunningView> {
            ++running_windows_made;
            return std::make_unique<CountedRunningView>(make_running_window(parent),
                                                        running_windows);
        };
    }
};

// Presses Stop (the button or Escape; or Return and the space bar, which must not stop,
// then Escape) in the running window once it is up, the main window has been redrawn
// under it and the child has made the marker file.
class StopPresser : public QObject {
public:
    StopPresser(QWidget *main_window, const QString &how, const QString &marker)
        : main_window_(main_window), how_(how), marker_(marker) {
        main_window_->installEventFilter(this);
        connect(&timer_, &QTimer::timeout, this, &StopPresser::poll);
        timer_.start(10);
    }

    bool pressed = false;
    bool main_window_redrawn = false;
    bool keys_ignored = false;  // Return and the space bar left the run going
    QString window_text;   // the running window's labels, one per line
    std::set<pid_t> tree;  // the test's descendants when Stop was pressed

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint) ++paints_;
        return false;
    }

private:
    void poll() {
        QWidget *window = QApplication::activeModalWidget();
        if (pressed || !window || window->windowTitle() != u"Running") return;
        if (!marker_.isEmpty() && !QFile::exists(marker_) && ++marker_polls_ < 2000) return;
        if (paints_before_ < 0) {
            paints_before_ = paints_;
            main_window_->update();
            return;
        }
        main_window_redrawn = paints_ > paints_before_;
        if (!main_window_redrawn && ++paint_polls_ < 500) return;
        for (const QLabel *label : window->findChildren<QLabel *>())
            window_text += label->text() + u'\n';
        tree = descendants_of_self();
        auto *stop = window->findChild<QPushButton *>(QStringLiteral("stop"));
        if (how_.startsWith(u"Return")) {
            // Keys typed on, as into the editor: the run must go on.
            QTest::keyClick(window, Qt::Key_Return);
            QTest::keyClick(window, Qt::Key_Space);
            keys_ignored = window->isVisible() && stop->isEnabled();
        }
        pressed = true;
        if (how_ == u"Stop") QTest::mouseClick(stop, Qt::LeftButton);
        else QTest::keyClick(window, Qt::Key_Escape);
    }

    QWidget *main_window_;
    QString how_, marker_;
    QTimer timer_;
    int paints_ = 0, paints_before_ = -1, paint_polls_ = 0, marker_polls_ = 0;
};

// Waits for the processes to go. Those still there after a while are ended here, so
// that a failure leaves nothing running: but only the test's own, below it or running
// a program from its scratch directory, never a process that took over a freed ID.
bool wait_until_gone(const std::set<pid_t> &pids, const QString &scratch_dir) {
    const bool gone = QTest::qWaitFor([&] {
        for (const pid_t pid : pids)
            if (!process_gone(pid)) return false;
        return true;
    }, 20000);
    if (gone) return true;
    const std::set<pid_t> below = descendants_of_self();
    for (const pid_t pid : pids) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const bool runs_scratch = cmdline.open(QIODevice::ReadOnly) &&
                                  cmdline.readAll().startsWith(QFile::encodeName(scratch_dir));
        if (below.count(pid) || runs_scratch) ::kill(pid, SIGKILL);
    }
    return false;
}

const char *const loop_program = R"(#include <stdio.h>
#include <unistd.h>
int main(void) {
    fprintf(stderr, "pid %d\nready\n", getpid());
    fclose(fopen("MARKER", "w"));
    for (;;) {}
})";

const char *const reading_program = R"(#include <stdio.h>
#include <unistd.h>
int main(void) {
    fprintf(stderr, "pid %d\nready\n", getpid());
    fclose(fopen("MARKER", "w"));
    return getchar() == EOF ? 0 : 2;
})";

const char *const term_ignoring_program = R"(#include <signal.h>
#include <stdio.h>
#include <unistd.h>
int main(void) {
    signal(SIGTERM, SIG_IGN);
    fprintf(stderr, "pid %d\nready\n", getpid());
    fclose(fopen("MARKER", "w"));
    for (;;) pause();
})";

// The program ends at once with status 0, its child keeps the streams open.
const char *const orphan_program = R"(#include <stdio.h>
#include <unistd.h>
int main(void) {
    if (fork() == 0) {
        fprintf(stderr, "pid %d\nready\n", getpid());
        fclose(fopen("MARKER", "w"));
        for (;;) pause();
    }
    return 0;
})";

// Three generations; the youngest closes the streams and outlives SIGTERM.
const char *const tree_program = R"(#include <signal.h>
#include <stdio.h>
#include <unistd.h>
int main(void) {
    fprintf(stderr, "pid %d\n", getpid());
    if (fork() == 0) {
        fprintf(stderr, "pid %d\n", getpid());
        if (fork() == 0) {
            signal(SIGTERM, SIG_IGN);
            fprintf(stderr, "pid %d\nready\n", getpid());
            close(1);
            close(2);
            fclose(fopen("MARKER", "w"));
        }
        for (;;) pause();
    }
    for (;;) pause();
})";

// Stops with half of an "é" written: what came so far is no longer whole text.
const char *const half_character_program = R"(#include <stdio.h>
#include <unistd.h>
int main(void) {
    write(1, "\xc3", 1);
    fprintf(stderr, "pid %d\nready\n", getpid());
    fclose(fopen("MARKER", "w"));
    for (;;) pause();
})";

// Prints "hi" to standard error without end; the marker comes well past the cap.
const char *const printer_program = R"(#include <stdio.h>
int main(void) {
    setvbuf(stderr, NULL, _IOFBF, 1 << 16);
    for (long n = 1;; ++n) {
        fputs("hi\n", stderr);
        if (n == 7000000) { fflush(stderr); fclose(fopen("MARKER", "w")); }
    }
})";

// gcc itself reads the never-ending standard input.
const char *const gcc_reading_program = "#include \"/dev/stdin\"\nint main(void) { return 0; }";

const char *const numbers_program = R"(#include <stdio.h>
int main(void) {
    FILE *out = STREAM;
    setvbuf(out, NULL, _IOFBF, 1 << 16);
    fputs("Gr\u00fc\u00dfe \u2713\t\u4e2d\u6587\n", out);
    for (int i = 0; i < 1000000; ++i) fprintf(out, "%09d\n", i);
    return STATUS;
})";

QByteArray expected_numbers() {
    QByteArray bytes = QStringLiteral("Gr\u00fc\u00dfe \u2713\t\u4e2d\u6587\n").toUtf8();
    bytes.reserve(10'000'100);
    char line[16];
    for (int i = 0; i < 1000000; ++i) bytes.append(line, std::snprintf(line, sizeof line, "%09d\n", i));
    return bytes;
}

}  // namespace

class TestRunaway : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void stop_run_data();
    void stop_run();
    void stop_shell_data();
    void stop_shell();
    void short_runs_show_no_running_window();
    void running_window_waits_a_tick_data();
    void running_window_waits_a_tick();
    void long_output_data();
    void long_output();
    void long_output_cut_between_characters();
    void stopped_printer_shows_start_and_end();
    void output_box_data();
    void output_box();
    void output_view_selects_and_copies();
    void stopped_output_may_end_inside_a_character();

private:
    std::unique_ptr<EditorWindow> make_window();
    int stdin_for(const QString &kind);

    QTemporaryDir dir_;
    int never_written_[2] = {-1, -1};  // a pipe whose write end stays open and silent
    int terminal_ = -1;                // a terminal nobody types into; -1 without one
    int terminal_master_ = -1;
};

void TestRunaway::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(::pipe2(never_written_, O_CLOEXEC) == 0);
    terminal_master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_master_ >= 0 && ::grantpt(terminal_master_) == 0 && ::unlockpt(terminal_master_) == 0)
        terminal_ = ::open(::ptsname(terminal_master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

void TestRunaway::cleanup() {
    dialogs() = real_dialogs();
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

std::unique_ptr<EditorWindow> TestRunaway::make_window() {
    return make_test_window(dir_.filePath(QStringLiteral("ravo.c")));
}

int TestRunaway::stdin_for(const QString &kind) {
    return kind == u"terminal" ? terminal_ : never_written_[0];
}

void TestRunaway::stop_run_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("input");  // the standard input: a pipe or a terminal
    QTest::addColumn<QString>("press");  // Escape, a click on Stop, or keys then Escape
    QTest::addColumn<QString>("what");   // what the running window names
    QTest::addColumn<int>("pids");       // processes the program names in its output

    const struct {
        const char *name, *source, *what;
        int pids;
    } programs[] = {
        {"endless loop", loop_program, "the program", 1},
        {"blocked reading input", reading_program, "the program", 1},
        {"ignores SIGTERM", term_ignoring_program, "the program", 1},
        {"child keeps the streams", orphan_program, "the program", 1},
        {"three generations", tree_program, "the program", 3},
        {"half a character written", half_character_program, "the program", 1},
        {"gcc blocked reading input", gcc_reading_program, "gcc", 0},
    };
    int row = 0;
    for (const auto &p : programs) {
        for (const char *input : {"pipe", "terminal"}) {
            const char *const presses[] = {"Escape", "Stop", "Return and space, then Escape"};
            const char *press = presses[row++ % 3];
            QTest::addRow("%s, %s, %s", p.name, input, press)
                << QString::fromUtf8(p.source) << QString::fromLatin1(input)
                << QString::fromLatin1(press) << QString::fromLatin1(p.what) << p.pids;
        }
    }
}

// Stopped: the tree gone, the "Error" dialog with what the program wrote to standard
// error, the scratch files removed, the editor as it was.
void TestRunaway::stop_run() {
    QFETCH(QString, source);
    QFETCH(QString, input);
    QFETCH(QString, press);
    QFETCH(QString, what);
    QFETCH(int, pids);
    if (stdin_for(input) < 0) QSKIP("no terminal can be made here");
    StdinSwap swap(stdin_for(input));
    const QString marker = dir_.filePath(QStringLiteral("ready"));
    QFile::remove(marker);
    const QString text = source.replace(QStringLiteral("MARKER"), marker);

    DialogRecord record;
    record.install();
    auto window = make_window();
    window->on_insert();
    window->input_text()->setPlainText(text);
    window->update_input();
    StopPresser presser(window.get(), press, pids > 0 ? marker : QString());
    window->run_code();

    QVERIFY(presser.pressed);
    QVERIFY(presser.main_window_redrawn);
    if (press.startsWith(u"Return")) QVERIFY(presser.keys_ignored);
    QVERIFY2(presser.window_text.contains(what), qPrintable(presser.window_text));
    QCOMPARE(record.running_windows, 1);
    QCOMPARE(record.shown.size(), size_t(1));
    const Shown &dialog = record.shown.front();
    QCOMPARE(dialog.kind, QStringLiteral("error"));
    QCOMPARE(dialog.title, QStringLiteral("Error"));
    const QString expected_pattern =
        pids > 0 ? QStringLiteral("^Error info:\\n(pid \\d+\\n){%1}ready\\n$").arg(pids)
                 : QStringLiteral("^Error info:\\n$");
    QVERIFY2(QRegularExpression(expected_pattern).match(dialog.text).hasMatch(), qPrintable(dialog.text));

    std::set<pid_t> everyone = pids_named_in(dialog.text);
    QCOMPARE(int(everyone.size()), pids);
    everyone.insert(presser.tree.begin(), presser.tree.end());
    QVERIFY(!everyone.empty());
    QVERIFY(wait_until_gone(everyone, dir_.path()));

    QCOMPARE(window->input_text()->text(), text);
    QCOMPARE(window->state().user_input, text);
    QVERIFY(window->state().insert);
    QVERIFY(!QFile::exists(window->state().tmp_file));
    QVERIFY(!QFile::exists(scratch_executable_path(window->state().tmp_file)));
}

void TestRunaway::stop_shell_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("pipe") << QStringLiteral("pipe");
    QTest::newRow("terminal") << QStringLiteral("terminal");
}

void TestRunaway::stop_shell() {
    QFETCH(QString, input);
    if (stdin_for(input) < 0) QSKIP("no terminal can be made here");
    StdinSwap swap(stdin_for(input));
    DialogRecord record;
    record.install();
    auto window = make_window();
    StopPresser presser(window.get(), QStringLiteral("Escape"), QString());
    const QString command = QStringLiteral("echo started >&2; sleep 600");
    dialogs().line_query = [&command](QWidget *, const QString &, const QString &,
                                       const QString &) {
        return std::optional<QString>(command);
    };
    window->order();  // Alt+F5, the command typed at the prompt
    QVERIFY(presser.pressed);
    QVERIFY2(presser.window_text.contains(command), qPrintable(presser.window_text));
    QCOMPARE(record.running_windows, 1);
    QCOMPARE(record.shown.size(), size_t(1));
    QCOMPARE(record.shown.front().kind, QStringLiteral("error"));
    QCOMPARE(record.shown.front().title, QStringLiteral("from Shell"));
    QCOMPARE(record.shown.front().text, QStringLiteral("started\n"));
    QVERIFY(!presser.tree.empty());
    QVERIFY(wait_until_gone(presser.tree, dir_.path()));
}

// What an endless printer wrote to standard error before Stop, past the cap: its start,
// one line that counts what is left out, and its end, which follows from that count.
void TestRunaway::stopped_printer_shows_start_and_end() {
    const QString marker = dir_.filePath(QStringLiteral("ready"));
    QFile::remove(marker);
    DialogRecord record;
    record.install();
    auto window = make_window();
    window->on_insert();
    window->input_text()->setPlainText(
        QString::fromUtf8(printer_program).replace(QStringLiteral("MARKER"), marker));
    window->update_input();
    StopPresser presser(window.get(), QStringLiteral("Escape"), marker);
    window->run_code();

    QVERIFY(presser.pressed);
    QCOMPARE(record.shown.size(), size_t(1));
    const Shown &dialog = record.shown.front();
    QCOMPARE(dialog.title, QStringLiteral("Error"));
    QVERIFY(dialog.text.startsWith(QStringLiteral("Error info:\n")));
    const QString why = why_not_endless_his(dialog.text.sliced(12));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QVERIFY(wait_until_gone(presser.tree, dir_.path()));
}

void TestRunaway::short_runs_show_no_running_window() {
    DialogRecord record;
    record.install();
    auto window = make_window();
    window->input_text()->setPlainText(
        QStringLiteral("#include <stdio.h>\nint main(void) { puts(\"hello\"); return 0; }"));
    window->run_code();
    QCOMPARE(record.shown.size(), size_t(1));
    QCOMPARE(record.shown.front().title, QStringLiteral("RAVO-run"));
    QCOMPARE(record.shown.front().text, QStringLiteral("hello\n"));

    RunWatch running(window.get());
    const ChildResult shell = run_shell(QStringLiteral("echo hi"), running.watch(QStringLiteral("echo hi")));
    QVERIFY(shell.succeeded());
    QVERIFY(!shell.stopped);
    QCOMPARE(shell.out, QByteArray("hi\n"));
    QCOMPARE(record.running_windows, 0);
}

void TestRunaway::running_window_waits_a_tick_data() {
    // Steps: D waits past the delay, T is one tick of the watch, N starts the next child.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("made");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("what");  // what the window names, when shown
    QTest::newRow("ends before its delay") << QStringLiteral("T") << 0 << 0 << QString();
    QTest::newRow("ends right after its delay") << QStringLiteral("DT") << 1 << 0 << QString();
    QTest::newRow("goes on after its delay") << QStringLiteral("DTT") << 1 << 1 << QStringLiteral("gcc");
    QTest::newRow("the next child has its own delay") << QStringLiteral("DTNT") << 1 << 0 << QString();
    QTest::newRow("the next child goes on after it")
        << QStringLiteral("DTNTDT") << 1 << 1 << QStringLiteral("the program");
}

// The running window is made on the first tick after a child's delay and shown only on
// the next one, when the child still runs; until then nothing is on the screen.
void TestRunaway::running_window_waits_a_tick() {
    QFETCH(QString, steps);
    QFETCH(int, made);
    QFETCH(int, shown);
    QFETCH(QString, what);
    DialogRecord record;
    record.count_running_windows(dialogs());
    auto window = make_window();
    QString seen;
    {
        RunWatch running(window.get());
        ChildWatch watch = running.watch(QStringLiteral("gcc"));
        for (const QChar step : steps) {
            if (step == u'D') QTest::qWait(running_window_delay_ms + 20);
            if (step == u'N') watch = running.watch(QStringLiteral("the program"));
            if (step == u'T') QVERIFY(!watch());
        }
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->windowTitle() == u"Running" && modal->isVisible())
            for (const QLabel *label : modal->findChildren<QLabel *>()) seen += label->text() + u'\n';
    }
    QCOMPARE(record.running_windows_made, made);
    QCOMPARE(record.running_windows, shown);
    if (shown) QVERIFY2(seen.contains(QStringLiteral("Running: ") + what), qPrintable(seen));
    else QVERIFY2(seen.isEmpty(), qPrintable(seen));
    QTRY_COMPARE(QApplication::activeModalWidget(), nullptr);  // at the loop's next turn
}

void TestRunaway::long_output_data() {
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("heading");
    QTest::newRow("standard output, status 0")
        << QStringLiteral("stdout") << QStringLiteral("0") << QStringLiteral("RAVO-run") << QString();
    QTest::newRow("standard error, status 1")
        << QStringLiteral("stderr") << QStringLiteral("1") << QStringLiteral("Error")
        << QStringLiteral("Error info:\n");
}

// 10 MB through compile, run, decoding and the real dialog, byte for byte.
void TestRunaway::long_output() {
    QFETCH(QString, stream);
    QFETCH(QString, status);
    QFETCH(QString, title);
    QFETCH(QString, heading);
    DialogRecord record;
    record.count_running_windows(dialogs());
    auto window = make_window();
    window->input_text()->setPlainText(QString::fromUtf8(numbers_program)
                                           .replace(QStringLiteral("STREAM"), stream)
                                           .replace(QStringLiteral("STATUS"), status));
    QString shown_title, shown_text;
    bool message_box = true, scrolls = false;
    ModalAnswer inspector(Qt::Key_Return, [&](QWidget *dialog) {
        shown_title = dialog->windowTitle();
        message_box = qobject_cast<QMessageBox *>(dialog) != nullptr;
        if (auto *view = dialog->findChild<OutputView *>()) {
            shown_text = view->text();
            scrolls = view->verticalScrollBar()->maximum() > 0;
        }
    });
    window->run_code();

    QVERIFY(inspector.answered);
    QVERIFY(inspector.closed_by_key);
    QCOMPARE(shown_title, title);
    QVERIFY(!message_box);
    QVERIFY(scrolls);
    const QByteArray expected = heading.toUtf8() + expected_numbers();
    QCOMPARE(shown_text.size(), QString::fromUtf8(expected).size());
    QVERIFY(shown_text.toUtf8() == expected);
    QVERIFY(!QFile::exists(window->state().tmp_file));
}

// F5 on a program that prints "\u4e2d" six million times, 18 MB, then "end": "RAVO-run"
// with the start and the end, each of whole characters, and one line between that
// counts what is left out, the bytes of the two characters cut in two among them.
void TestRunaway::long_output_cut_between_characters() {
    DialogRecord record;
    record.install();
    auto window = make_window();
    window->input_text()->setPlainText(QStringLiteral(
        "#include <stdio.h>\nint main(void) { for (long i = 0; i < 6000000; i++) "
        "fputs(\"\u4e2d\", stdout); puts(\"end\"); return 0; }"));
    window->run_code();

    QCOMPARE(record.shown.size(), size_t(1));
    QCOMPARE(record.shown.front().title, QStringLiteral("RAVO-run"));
    const qint64 size = 3 * 6000000 + 4;
    const qint64 head_end = kept_head_bytes / 3 * 3;
    const qint64 tail_from = (size - kept_tail_bytes + 2) / 3 * 3;
    const QString expected = QString(head_end / 3, u'\u4e2d') + u'\n' +
                             QString::fromLatin1(not_shown_line(tail_from - head_end)) +
                             QString((3 * 6000000 - tail_from) / 3, u'\u4e2d') + QStringLiteral("end\n");
    QCOMPARE(record.shown.front().text.size(), expected.size());
    QVERIFY(record.shown.front().text == expected);
}

void TestRunaway::output_box_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("scrolls");  // the text is larger than the screen

    QString twenty_lines, thousand_lines;
    for (int i = 0; i < 20; ++i) twenty_lines += QStringLiteral("line %1\n").arg(i);
    twenty_lines.chop(1);
    for (int i = 0; i < 1000; ++i) thousand_lines += QStringLiteral("line %1\n").arg(i);
    const QString hundred(100, u'x');
    const QString giant_line = QString(2'000'000, u'y') + QStringLiteral("\u4e2d\u6587 end");

    QTest::newRow("short, Return") << QStringLiteral("hello\n") << false << int(Qt::Key_Return) << false;
    QTest::newRow("short error, Escape") << QStringLiteral("Error info:\nboom\n") << true << int(Qt::Key_Escape) << false;
    QTest::newRow("empty") << QString() << false << int(Qt::Key_Return) << false;
    QTest::newRow("20 lines") << twenty_lines << false << int(Qt::Key_Return) << false;
    QTest::newRow("101 columns") << hundred + u'x' << false << int(Qt::Key_Escape) << false;
    QTest::newRow("1000 lines, Return") << thousand_lines << false << int(Qt::Key_Return) << true;
    QTest::newRow("1000 lines error, Escape") << thousand_lines << true << int(Qt::Key_Escape) << true;
    QTest::newRow("one 2 MB line") << giant_line << true << int(Qt::Key_Return) << true;
}

// Every text, one line or a million, whole in the same box, sized to the text up to the
// screen, where it scrolls; Return and Escape close it.
void TestRunaway::output_box() {
    QFETCH(QString, text);
    QFETCH(bool, error);
    QFETCH(int, key);
    QFETCH(bool, scrolls);
    QString shown_text;
    bool has_icon = false, needs_scrolling = false, view_has_focus = false, on_screen = false;
    int ok_buttons = 0;
    ModalAnswer inspector(Qt::Key(key), [&](QWidget *dialog) {
        auto *box = qobject_cast<OutputBox *>(dialog);
        if (!box) return;
        OutputView *view = box->view();
        shown_text = view->text();
        view_has_focus = dialog->focusWidget() == view;
        const auto drawn = [](const QLabel *label) { return !label->pixmap().isNull(); };
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        has_icon = box->icon() == (error ? QMessageBox::Critical : QMessageBox::Information) &&
                   std::any_of(labels.begin(), labels.end(), drawn);
        needs_scrolling = view->verticalScrollBar()->maximum() > 0 ||
                          view->horizontalScrollBar()->maximum() > 0;
        on_screen = dialog->screen()->availableGeometry().size().expandedTo(dialog->size()) ==
                    dialog->screen()->availableGeometry().size();
        ok_buttons = int(dialog->findChildren<QPushButton *>().size());
    });
    const Dialogs real = real_dialogs();
    (error ? real.error : real.information)(nullptr, QStringLiteral("Title"), text);

    QVERIFY(inspector.closed_by_key);
    QVERIFY(shown_text == text);
    QVERIFY(has_icon);
    QCOMPARE(ok_buttons, 1);
    QVERIFY(view_has_focus);  // keys pass through the text to the box
    QCOMPARE(needs_scrolling, scrolls);
    QVERIFY(on_screen);
}

void TestRunaway::output_view_selects_and_copies() {
    const QString text = QStringLiteral("first line\nsecond line\n\tthird");
    OutputView view(text);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // A drag from the very start to far right of the second row.
    const int row = view.fontMetrics().lineSpacing();
    const QPoint start(1, 1), end(view.viewport()->width() - 2, row + row / 2);
    QMouseEvent press(QEvent::MouseButtonPress, start, view.viewport()->mapToGlobal(start),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, end, view.viewport()->mapToGlobal(end), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, end, view.viewport()->mapToGlobal(end),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    for (QMouseEvent *event : {&press, &move, &release}) QApplication::sendEvent(view.viewport(), event);
    QCOMPARE(view.selected_text(), QStringLiteral("first line\nsecond line"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("first line\nsecond line"));

    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), text);
}

void TestRunaway::stopped_output_may_end_inside_a_character() {
    const QByteArray cut = QByteArray("caf\xc3\xa9 caf") + '\xc3';
    QCOMPARE(decode_output(cut, true).value_or(QStringLiteral("<none>")), QStringLiteral("caf\u00e9 caf"));
    QVERIFY(!decode_output(cut));
    QVERIFY(!decode_output(QByteArray("a\xff b"), true));
}

QTEST_MAIN(TestRunaway)
#include "test_runaway.moc"
