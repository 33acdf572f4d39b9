// The Alt+F5 prompt and saving, through the real window, the real /bin/sh and real
// files; only the dialogs are scripted.
#include "code_editor.h"
#include "command_prompt.h"
#include "dialogs.h"
#include "editor_window.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const QString cancel = QStringLiteral("<cancel>");  // a line query closed with Cancel
const QString prompt_shown = QStringLiteral("line_query|run-command|Run this command: ");
const QString colon_prompt_shown = prompt_shown + QStringLiteral("|:");
const QString path_asked = QStringLiteral("line_query|Save File?|Path:");

// A pattern for one log line that must match exactly.
QString exactly(const QString &line) {
    return QStringLiteral("^") + QRegularExpression::escape(line) + QStringLiteral("$");
}

void compare_log(const QStringList &log, const QStringList &patterns) {
    QCOMPARE(log.size(), patterns.size());
    for (qsizetype i = 0; i < log.size(); ++i) {
        const QRegularExpression pattern(patterns[i], QRegularExpression::DotMatchesEverythingOption);
        QVERIFY2(pattern.match(log[i]).hasMatch(), qPrintable(log[i] + QStringLiteral(" !~ ") + patterns[i]));
    }
}

QByteArray read_file(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
}

void write_file(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

struct stat lstat_of(const QString &path) {
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) info.st_mode = 0;
    return info;
}

// Writes beyond the limit fail with EFBIG (SIGXFSZ ignored) until the guard ends.
struct FileSizeLimit {
    rlimit saved{};
    struct sigaction saved_action{};
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &saved_action);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::sigaction(SIGXFSZ, &saved_action, nullptr);
    }
};

// One block of the README's section on programs that read input: the indented lines
// after the marker "<!-- input recipe: NAME -->", so the test runs exactly what a reader
// is told to type. Empty when the README has no such block.
QString readme_recipe(const QString &name) {
    QFile readme(QStringLiteral(RAVO_SOURCE_DIR "/README.md"));
    if (!readme.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
    qsizetype at = lines.indexOf(u"<!-- input recipe: "_s + name + u" -->"_s);
    if (at < 0) return QString();
    while (++at < lines.size() && lines[at].isEmpty()) {}
    QStringList block;
    for (; at < lines.size() && lines[at].startsWith(u"    "_s); ++at) block << lines[at].mid(4);
    return block.join(u'\n');
}

const QString typed_prefix = QStringLiteral("int main(void) {\n\treturn 0;\u00A0}\n"
                                            "// Grüße, Привет, 世界, 😀\n");

}  // namespace

class TestCommandPrompt : public QObject {
    Q_OBJECT

    QTemporaryDir scratch_;  // the window's scratch directory
    QTemporaryDir files_;    // where the tests save
    std::optional<ScriptedDialogs> script_;  // plays the user's part in the dialogs
    std::unique_ptr<EditorWindow> window_;

    QString in_files(const QString &name) const { return files_.filePath(name); }

    // The answers for the line queries, in order; `cancel` stands for Cancel.
    void answer_lines(const QStringList &answers) {
        for (const QString &answer : answers)
            script_->lines.enqueue(answer == cancel ? std::nullopt : std::optional(answer));
    }

    // Types into the editor as a user would, so the content snapshot follows; the last
    // character comes from a real key press and release.
    void type_text(const QString &text) {
        window_->on_insert();
        window_->input_text()->setPlainText(text.chopped(1));
        window_->input_text()->moveCursor(QTextCursor::End);
        QTest::keyClick(window_->input_text(), text.back().toLatin1());
    }

    // Alt+F5, ":wq", the path; returns the dialogs that followed the two queries.
    QStringList save_through_prompt(const QString &path) {
        const qsizetype before = script_->shown.size();
        answer_lines({QStringLiteral(":wq"), path});
        window_->order();
        return script_->shown.mid(before + 2);
    }

private slots:
    void init() {
        script_.emplace();
        window_ = make_test_window(scratch_.filePath(QStringLiteral("ravo.c")));
    }

    void cleanup() {
        window_.reset();
        script_.reset();
        QVERIFY(QDir(files_.path()).removeRecursively());
        QVERIFY(QDir().mkpath(files_.path()));
    }

    void prompt_answers_data() {
        QTest::addColumn<QString>("editor_text");
        QTest::addColumn<QStringList>("line_answers");
        QTest::addColumn<QList<bool>>("question_answers");
        QTest::addColumn<QStringList>("expected");  // one pattern per dialog
        QTest::addColumn<bool>("stays_open");

        const QString program = QStringLiteral("#include <stdio.h>\nint main(void) { puts(\"ran\"); }");
        const QString shell_info = QStringLiteral("information|from Shell|");
        const QString shell_error = QStringLiteral("error|from Shell|");
        const QList<bool> none;
        auto row = [&](const char *name, const QString &text, const QStringList &answers,
                       const QList<bool> &questions, const QStringList &shown, bool open) {
            QTest::newRow(name) << text << answers << questions
                                << (QStringList{exactly(prompt_shown)} + shown) << open;
        };
        row("Cancel", "", {cancel}, none, {}, true);
        row("empty line", "", {""}, none, {}, true);
        row(":wq asks for a path", "", {":wq", cancel}, none, {exactly(path_asked)}, true);
        row(":wq, then OK on an empty path", "", {":wq", ""}, none, {exactly(path_asked)}, true);
        const QString confirm = exactly("question|Confirm Exit?|Do you want to exit?");
        row(":q then OK", "", {":q"}, {true}, {confirm}, false);
        row(":q then Cancel", "int x;", {":q"}, {false}, {confirm}, true);
        row(":run with no code", "", {":run"}, none, {exactly("error|Error|No code to compile!")}, true);
        row(":run compiles and runs", program, {":run"}, none, {exactly("information|RAVO-run|ran\n")}, true);
        row("blank before :q", "", {" :q"}, none, {"^error\\|from Shell\\|.*:q: not found\n$"}, true);
        row("capital :Q", "", {":Q"}, none, {"^error\\|from Shell\\|.*:Q: not found\n$"}, true);
        row("blank after :wq", "", {":wq "}, none, {"^error\\|from Shell\\|.*:wq: not found\n$"}, true);
        row("blanks alone", "", {"   "}, none, {exactly(shell_info)}, true);
        row("stderr with status 0", "", {"echo out; echo err >&2"}, none, {exactly(shell_info + "out\n")}, true);
        row("failure, stderr shown", "", {"echo out; echo err >&2; exit 3"}, none, {exactly(shell_error + "err\n")}, true);
        row("failure, empty stderr", "", {"echo out; exit 3"}, none, {exactly(shell_error)}, true);
        row("command not found", "", {"no-such-command-for-ravo"}, none,
            {"^error\\|from Shell\\|.*no-such-command-for-ravo: not found\n$"}, true);
        row("line ends turned into LF", "", {"printf 'a\\r\\nb\\rc'"}, none, {exactly(shell_info + "a\nb\nc")}, true);
        row("output not text", "", {"printf '\\377'"}, none, {}, true);
        row("stderr not text", "", {"printf '\\377' >&2; exit 1"}, none, {}, true);
        const QString here = QDir(files_.path()).canonicalPath();
        row("cd has no lasting effect", "", {"cd / && pwd", "pwd -P"}, none,
            {exactly(shell_info + "/\n"), exactly(prompt_shown), exactly(shell_info + here + "\n")},
            true);
    }

    void prompt_answers() {
        QFETCH(QString, editor_text);
        QFETCH(QStringList, line_answers);
        QFETCH(QList<bool>, question_answers);
        QFETCH(QStringList, expected);
        QFETCH(bool, stays_open);

        window_->on_insert();
        window_->input_text()->setPlainText(editor_text);
        answer_lines(line_answers);
        for (const bool answer : question_answers) script_->questions.enqueue(answer);
        QSignalSpy last_closed(qApp, &QGuiApplication::lastWindowClosed);

        // Inside the event loop, as a key press would be: closing the last window ends
        // the loop with status 0; an answer that leaves the window open ends it here.
        // Answers left over go to the next Alt+F5, in the same window.
        constexpr int still_open = 2, hung = 3;
        QTimer::singleShot(0, window_.get(), [this] {
            do window_->order();
            while (window_->isVisible() && !script_->lines.isEmpty());
            if (window_->isVisible()) QCoreApplication::exit(still_open);
        });
        QTimer guard;
        guard.callOnTimeout([] { QCoreApplication::exit(hung); });
        guard.start(20000);
        // Where the editor stands: an answer must leave nothing here that it did not ask for.
        const QString previous_dir = QDir::currentPath();
        QDir::setCurrent(files_.path());
        const int loop_status = QApplication::exec();
        QDir::setCurrent(previous_dir);

        compare_log(script_->shown, expected);
        QVERIFY(script_->lines.isEmpty());
        QCOMPARE(loop_status, stays_open ? still_open : 0);
        QCOMPARE(window_->isVisible(), stays_open);
        QCOMPARE(last_closed.size(), stays_open ? 0 : 1);
        QCOMPARE(window_->state().insert, true);
        QCOMPARE(window_->model()->text(), QStringLiteral("--INSERT--"));
        QCOMPARE(window_->input_text()->text(), editor_text);
        QCOMPARE(QDir(files_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // Alt+F5 opens the prompt and nothing else; F5 with any other modifier compiles.
    void alt_f5_only_opens_the_prompt_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("expected");
        const QString no_code = QStringLiteral("error|Error|No code to compile!");
        QTest::newRow("Alt+F5") << Qt::KeyboardModifiers(Qt::AltModifier) << prompt_shown;
        // Where the desktop takes Alt+F5 (GNOME, Cinnamon, MATE), it leaves this one.
        QTest::newRow("Alt+Shift+F5") << (Qt::AltModifier | Qt::ShiftModifier) << prompt_shown;
        QTest::newRow("F5") << Qt::KeyboardModifiers() << no_code;
        QTest::newRow("Control+F5") << Qt::KeyboardModifiers(Qt::ControlModifier) << no_code;
        QTest::newRow("Shift+F5") << Qt::KeyboardModifiers(Qt::ShiftModifier) << no_code;
    }

    void alt_f5_only_opens_the_prompt() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, expected);
        answer_lines({cancel});
        QTest::keyClick(window_.get(), Qt::Key_F5, modifiers);
        QCOMPARE(script_->shown, QStringList{expected});
    }

    // A colon in preview mode opens the prompt with the colon in its line, wherever the
    // keyboard focus is; in insert mode it is a character like any other.
    void colon_opens_the_prompt_in_preview_mode_data() {
        QTest::addColumn<bool>("insert");       // in insert mode when the colon comes
        QTest::addColumn<bool>("in_editor");    // the editor has the focus, not the window
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("text");      // the editor's text after it
        const QString placeholder = QStringLiteral("Click I to edit.");
        const QString typed = QStringLiteral("int x;");
        QTest::newRow("preview mode, at start") << false << false << QStringList{colon_prompt_shown}
                                                << placeholder;
        QTest::newRow("preview mode, the editor with the focus")
            << false << true << QStringList{colon_prompt_shown} << typed;
        QTest::newRow("insert mode, the editor with the focus")
            << true << true << QStringList() << typed + u':';
        QTest::newRow("insert mode, before a click into the editor")
            << true << false << QStringList() << typed;
    }

    void colon_opens_the_prompt_in_preview_mode() {
        QFETCH(bool, insert);
        QFETCH(bool, in_editor);
        QFETCH(QStringList, shown);
        QFETCH(QString, text);
        if (in_editor || insert) {
            type_text(QStringLiteral("int x;"));
            window_->input_text()->setFocus();
            if (!insert) window_->off_insert();
        }
        answer_lines({cancel});
        QWidget *target = in_editor ? static_cast<QWidget *>(window_->input_text()) : window_.get();
        QTest::keyClick(target, ':', Qt::ShiftModifier);
        QCOMPARE(script_->shown, shown);
        QCOMPARE(window_->input_text()->text(), text);
        QCOMPARE(window_->state().insert, insert);
    }

    // The real prompt as a user meets it: `:` `w` `q` Return, then the path and Return.
    void colon_wq_saves_through_the_real_prompt() {
        script_.reset();
        type_text(QStringLiteral("int saved;"));
        window_->input_text()->setFocus();
        QTest::keyClick(window_->input_text(), Qt::Key_Escape);
        const QString path = in_files(QStringLiteral("saved.c"));
        std::optional<ModalAnswer> path_answer;
        QString entry;
        int cursor = -1;
        ModalAnswer prompt_answer(Qt::Key_Return, [&](QWidget *query) {
            const QLineEdit *line = query->findChild<QLineEdit *>();
            entry = line ? line->text() : QStringLiteral("<no entry line>");
            cursor = line ? line->cursorPosition() : -1;
            path_answer.emplace(Qt::Key_Return, ModalAnswer::Inspect{}, path);
        }, QStringLiteral("wq"));
        QTest::keyClick(window_->input_text(), ':', Qt::ShiftModifier);
        QVERIFY(prompt_answer.closed_by_key);
        QCOMPARE(entry, QStringLiteral(":"));
        QCOMPARE(cursor, 1);
        QVERIFY(path_answer && path_answer->closed_by_key);
        QCOMPARE(read_file(path), QByteArray("int saved;"));
        QVERIFY(window_->isVisible());
        QCOMPARE(window_->state().insert, false);
    }

    // The file holds what the editor shows, with or without a key release after it;
    // only the start-up placeholder, never edited, saves as nothing.
    void save_writes_what_the_editor_shows_data() {
        QTest::addColumn<QString>("typed");     // "" for nothing typed since start
        QTest::addColumn<QString>("put_in");    // then put in whole, with no key; null for none
        QTest::addColumn<bool>("key_on_placeholder");  // a key released on the placeholder
        QTest::addColumn<QByteArray>("old");    // what the file held before; null for none
        QTest::addColumn<bool>("relative");     // the path relative to the working directory
        QTest::addColumn<QString>("saved");

        const QString typed = typed_prefix + u'x';
        const QString placeholder = QStringLiteral("Click I to edit.");
        const QString none;
        const QByteArray longer(5000, 'o');
        QTest::newRow("right after start") << none << none << false << QByteArray() << false << "";
        QTest::newRow("right after start, over a file") << none << none << false << longer << false << "";
        QTest::newRow("a key released on the placeholder")
            << none << none << true << QByteArray() << false << "";
        QTest::newRow("after typing") << typed << none << false << QByteArray() << false << typed;
        QTest::newRow("after typing, over a longer file")
            << typed << none << false << longer << false << typed;
        QTest::newRow("after typing, relative path") << typed << none << false << QByteArray() << true << typed;
        QTest::newRow("the placeholder's words typed") << placeholder << none << false << QByteArray()
                                                       << false << placeholder;
        QTest::newRow("text put in with no key after it, as a drop")
            << typed << u"dropped\u00A0text 😀"_s << false << QByteArray() << false
            << u"dropped\u00A0text 😀"_s;
    }

    void save_writes_what_the_editor_shows() {
        QFETCH(QString, typed);
        QFETCH(QString, put_in);
        QFETCH(bool, key_on_placeholder);
        QFETCH(QByteArray, old);
        QFETCH(bool, relative);
        QFETCH(QString, saved);

        const QString target = in_files(QStringLiteral("saved.c"));
        if (!old.isNull()) write_file(target, old);
        if (key_on_placeholder) QTest::keyClick(window_->input_text(), Qt::Key_Right);
        if (!typed.isEmpty()) type_text(typed);
        if (!put_in.isNull()) window_->input_text()->setPlainText(put_in);
        const QString previous_dir = QDir::currentPath();
        if (relative) QDir::setCurrent(files_.path());

        const QStringList after = save_through_prompt(relative ? QStringLiteral("saved.c") : target);

        QDir::setCurrent(previous_dir);
        QCOMPARE(after, QStringList());
        const QByteArray bytes = read_file(target);
        QCOMPARE(bytes, saved.toUtf8());
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        if (!put_in.isNull()) {  // the snapshot and the counter, as after a key release
            QCOMPARE(window_->state().user_input, put_in);
            QCOMPARE(window_->word_num()->text(), QString::number(count_code_points(put_in)));
        }
        QCOMPARE(window_->input_text()->text(),
                 !put_in.isNull()   ? put_in
                 : typed.isEmpty() ? QStringLiteral("Click I to edit.")
                                   : typed);
        QVERIFY(window_->isVisible());
        QCOMPARE(window_->state().insert, !typed.isEmpty());
    }

    // Pasted with the context menu's Paste: no key is released in the editor.
    void context_menu_paste_is_saved() {
        const QString typed = QStringLiteral("int a;");
        const QString pasted = QStringLiteral("\nint pasted = 1; // Grüße\n");
        type_text(typed);
        QGuiApplication::clipboard()->setText(pasted);
        CodeEditor *editor = window_->input_text();
        editor->moveCursor(QTextCursor::End);
        const auto choose_paste = [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) return false;
            for (QAction *action : menu->actions()) {
                if (action->text().remove(u'&').startsWith(u"Paste")) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return true;
                }
            }
            menu->close();
            return true;
        };
        QTimer poll;
        poll.callOnTimeout([&] { if (choose_paste()) poll.stop(); });
        poll.start(10);
        const QPoint at = editor->viewport()->rect().center();
        QContextMenuEvent menu_asked(QContextMenuEvent::Mouse, at, editor->viewport()->mapToGlobal(at));
        QApplication::sendEvent(editor->viewport(), &menu_asked);
        QTRY_COMPARE(editor->text(), typed + pasted);

        QCOMPARE(save_through_prompt(in_files(QStringLiteral("saved.c"))), QStringList());

        QCOMPARE(read_file(in_files(QStringLiteral("saved.c"))), (typed + pasted).toUtf8());
        QCOMPARE(window_->word_num()->text(), QString::number(count_code_points(typed + pasted)));
    }

    void failed_save_is_reported_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing directory") << QStringLiteral("no-such-dir/saved.c")
                                           << QStringLiteral("No such file or directory");
        QTest::newRow("a directory") << QStringLiteral("dir") << QStringLiteral(".+");
        QTest::newRow("a full device") << QStringLiteral("full")
                                       << QStringLiteral("No space left on device");
    }

    void failed_save_is_reported() {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QVERIFY(QDir(files_.path()).mkdir(QStringLiteral("dir")));
        // A node of our own like /dev/full: a faulty save cannot harm the system's.
        const QByteArray full = QFile::encodeName(in_files(QStringLiteral("full")));
        const bool own_full = ::mknod(full.constData(), S_IFCHR | 0666, makedev(1, 7)) == 0;
        if (path == u"full" && !own_full) QSKIP("cannot make a device node here");
        type_text(typed_prefix + u'x');

        const QString full_path = in_files(path);
        const QStringList after = save_through_prompt(full_path);

        const QString heading = QRegularExpression::escape(QStringLiteral("error|Error|Error info:\n") + full_path + ": ");
        compare_log(after, {u'^' + heading + reason + u'$'});
        QVERIFY(!QFileInfo::exists(in_files(QStringLiteral("no-such-dir"))));
        QVERIFY(QFileInfo(in_files(QStringLiteral("dir"))).isDir());
        QVERIFY(S_ISCHR(lstat_of(in_files(QStringLiteral("full"))).st_mode) || !own_full);
        QCOMPARE(QDir(in_files(QStringLiteral("dir"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // A disk that fills up half-way: the old file stays as it was, no temporary is left.
    void failed_write_keeps_the_old_file_data() {
        QTest::addColumn<QString>("save_to");
        QTest::newRow("the file itself") << QStringLiteral("saved.c");
        QTest::newRow("through a symbolic link") << QStringLiteral("link");
    }

    void failed_write_keeps_the_old_file() {
        QFETCH(QString, save_to);
        const QString target = in_files(QStringLiteral("saved.c"));
        const QByteArray old = "old content\n";
        write_file(target, old);
        QVERIFY(QFile::link(QStringLiteral("saved.c"), in_files(QStringLiteral("link"))));
        type_text(QStringLiteral("aaaaaaaaa\n").repeated(10000) + u'x');
        QStringList after;
        {
            FileSizeLimit limit(4096);
            after = save_through_prompt(in_files(save_to));
        }
        compare_log(after, {exactly(QStringLiteral("error|Error|Error info:\n") + in_files(save_to) +
                                    QStringLiteral(": File too large"))});
        QCOMPARE(read_file(target), old);
        QCOMPARE(QDir(files_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{QStringLiteral("link"), QStringLiteral("saved.c")}));
    }

    // A FIFO stays a FIFO, and its reader gets the text.
    void fifo_is_written_in_place() {
        const QString fifo = in_files(QStringLiteral("fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString typed = typed_prefix + u'x';
        type_text(typed);
        // The reader is there before the save opens the FIFO, and the text fits into the
        // pipe's buffer, so neither side waits for the other.
        const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        const auto close_reader = qScopeGuard([reader] { ::close(reader); });

        QCOMPARE(save_through_prompt(fifo), QStringList());

        QByteArray received;
        char buffer[4096];
        for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
        QCOMPARE(received, typed.toUtf8());
        QVERIFY(S_ISFIFO(lstat_of(fifo).st_mode));
    }

    // A FIFO that nobody reads: the save does not wait for a reader. One line on standard
    // error, no dialog, and the editor goes on: the next save works.
    void fifo_without_reader_does_not_wait() {
        const QString fifo = in_files(QStringLiteral("fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString link = in_files(QStringLiteral("link"));
        QVERIFY(QFile::link(fifo, link));
        type_text(typed_prefix + u'x');

        for (const QString &path : {fifo, link}) {
            QStringList after{QStringLiteral("<not saved>")};
            const QByteArray err = captured_stderr([&] { after = save_through_prompt(path); });
            QCOMPARE(after, QStringList());
            QCOMPARE(QString::fromLocal8Bit(err),
                     u"ravo: save_file: "_s + path + u": No such device or address\n"_s);
            QVERIFY(S_ISFIFO(lstat_of(fifo).st_mode));
        }
        QCOMPARE(save_through_prompt(in_files(QStringLiteral("saved.c"))), QStringList());
        QCOMPARE(read_file(in_files(QStringLiteral("saved.c"))), (typed_prefix + u'x').toUtf8());
    }

    // Saving to a null device writes nothing anywhere and leaves the device as it was.
    void character_device_is_written_in_place_data() {
        QTest::addColumn<bool>("through_link");
        QTest::newRow("the device") << false;
        QTest::newRow("through a symbolic link") << true;
    }

    void character_device_is_written_in_place() {
        QFETCH(bool, through_link);
        // A node of our own like /dev/null: a faulty save cannot harm the system's.
        QString device = in_files(QStringLiteral("null"));
        if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            device = QStringLiteral("/dev/null");
        const QString link = in_files(QStringLiteral("link"));
        QVERIFY(QFile::link(device, link));
        const struct stat before = lstat_of(device);
        type_text(typed_prefix + u'x');
        QCOMPARE(save_through_prompt(through_link ? link : device), QStringList());
        QVERIFY(S_ISLNK(lstat_of(link).st_mode));
        const struct stat now = lstat_of(device);
        QVERIFY(S_ISCHR(now.st_mode));
        QCOMPARE(now.st_rdev, before.st_rdev);
        QCOMPARE(now.st_ino, before.st_ino);
        QCOMPARE(now.st_mode, before.st_mode);
    }

    void symbolic_link_is_followed_data() {
        QTest::addColumn<QStringList>("links");  // "name>target" pairs, made in this order
        QTest::addColumn<QString>("save_to");
        QTest::addColumn<QString>("receives");
        QTest::addColumn<bool>("target_exists");
        QTest::newRow("link to a file") << QStringList{"link>target.c"} << "link" << "target.c" << true;
        QTest::newRow("link to a link") << QStringList{"inner>target.c", "outer>inner"} << "outer"
                                        << "target.c" << true;
        QTest::newRow("link into a directory") << QStringList{"link>sub/target.c"} << "link"
                                               << "sub/target.c" << true;
        QTest::newRow("dangling link") << QStringList{"link>target.c"} << "link" << "target.c" << false;
    }

    void symbolic_link_is_followed() {
        QFETCH(QStringList, links);
        QFETCH(QString, save_to);
        QFETCH(QString, receives);
        QFETCH(bool, target_exists);
        QVERIFY(QDir(files_.path()).mkdir(QStringLiteral("sub")));
        if (target_exists) write_file(in_files(receives), QByteArray(3000, 'o'));
        for (const QString &link : links) {
            const QStringList parts = link.split(u'>');
            QVERIFY(QFile::link(parts[1], in_files(parts[0])));
        }
        const QString typed = typed_prefix + u'x';
        type_text(typed);

        QCOMPARE(save_through_prompt(in_files(save_to)), QStringList());

        QCOMPARE(read_file(in_files(receives)), typed.toUtf8());
        QVERIFY(QFileInfo(in_files(receives)).isFile() && !QFileInfo(in_files(receives)).isSymLink());
        for (const QString &link : links) {
            const QStringList parts = link.split(u'>');
            QVERIFY(S_ISLNK(lstat_of(in_files(parts[0])).st_mode));
        }
    }

    void replaced_file_keeps_its_mode_data() {
        QTest::addColumn<int>("mode");  // -1: no file there before
        QTest::newRow("read-only 0444") << 0444;
        QTest::newRow("private 0600") << 0600;
        QTest::newRow("executable 0755") << 0755;
        QTest::newRow("set-user-ID 04755") << 04755;
        QTest::newRow("new file") << -1;
    }

    void replaced_file_keeps_its_mode() {
        QFETCH(int, mode);
        const QString target = in_files(QStringLiteral("saved.c"));
        const QByteArray native = QFile::encodeName(target);
        // Root may give the file away: the replacement must keep its owner too.
        const bool as_root = ::geteuid() == 0;
        if (mode >= 0) {
            write_file(target, "old content, longer than the new one\n");
            if (as_root) QVERIFY(::chown(native.constData(), 65534, 65534) == 0);
            QVERIFY(::chmod(native.constData(), mode) == 0);
        }
        type_text(QStringLiteral("new"));

        QCOMPARE(save_through_prompt(target), QStringList());

        const mode_t mask = ::umask(0);
        ::umask(mask);
        const struct stat now = lstat_of(target);
        QCOMPARE(read_file(target), QByteArray("new"));
        QCOMPARE(int(now.st_mode & 07777), mode >= 0 ? mode : int(0666 & ~mask));
        if (mode >= 0 && as_root) QCOMPARE(int(now.st_uid), 65534);
    }
    // The README's ways to give a program its input. Through the prompt: the program saved
    // with :wq as prog.c, then the README's one shell line that compiles it and pipes it
    // "3 4", run by the real gcc and /bin/sh. With F5: the program reads the editor's own
    // standard input, a terminal in which "3 4" was typed, or none at all.
    void input_recipe_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("through the prompt, as the README says")
            << u"prompt"_s
            << QStringList{exactly(prompt_shown), exactly(path_asked), exactly(prompt_shown),
                           exactly(u"information|from Shell|7\n"_s)};
        QTest::newRow("F5 from a terminal with 3 4 typed")
            << u"terminal"_s << QStringList{exactly(u"information|RAVO-run|7\n"_s)};
        QTest::newRow("F5 with no input: scanf reads nothing")
            << u"none"_s << QStringList{exactly(u"error|Error|Error info:\n"_s)};
    }

    void input_recipe() {
        QFETCH(QString, way);
        QFETCH(QStringList, expected);
        const QString program = readme_recipe(u"program"_s);
        const QString shell_line = readme_recipe(u"linux"_s);
        QVERIFY2(program.contains(u"scanf"_s), "no program under <!-- input recipe: program -->");
        QVERIFY2(!shell_line.isEmpty() && !shell_line.contains(u'\n'),
                 "not one line under <!-- input recipe: linux -->");

        int input = -1, typist = -1;  // the editor's standard input; a terminal's other end
        if (way == u"terminal") {
            typist = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (typist < 0 || ::grantpt(typist) != 0 || ::unlockpt(typist) != 0)
                QSKIP("no terminal can be made here");
            input = ::open(::ptsname(typist), O_RDWR | O_NOCTTY | O_CLOEXEC);
            QVERIFY(input >= 0);
            QCOMPARE(::write(typist, "3 4\n", 4), ssize_t(4));
        } else {
            input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        StdinSwap swap(input);
        const QString previous_dir = QDir::currentPath();
        QDir::setCurrent(files_.path());
        type_text(program);
        const qsizetype before = script_->shown.size();
        if (way == u"prompt") {
            answer_lines({u":wq"_s, u"prog.c"_s, shell_line});
            window_->order();
            window_->order();
        } else {
            window_->run_code();
        }
        QDir::setCurrent(previous_dir);
        ::close(input);
        if (typist >= 0) ::close(typist);

        compare_log(script_->shown.mid(before), expected);
        if (way == u"prompt") {
            QCOMPARE(read_file(in_files(u"prog.c"_s)), program.toUtf8());
            QVERIFY(QFileInfo(in_files(u"prog"_s)).isExecutable());
        }
    }
};

QTEST_MAIN(TestCommandPrompt)
#include "test_command_prompt.moc"
