// The Windows side of the child run with real Windows children: how they end, their two
// streams apart and with CR LF, what is kept of a long output, arguments quoted for
// CreateProcess, a program that does not end stopped with what it started, a missing
// program, the code pages, and F5's compile and run with the real compiler (gcc.exe on
// the search path) and with the GCC that the downloads carry (its bin folder in
// RAVO_TEST_GCC), and the editor's start-up line when the search path has no room left for
// that GCC. And the child's world: its standard input, shell lines kept whole,
// detached programs that live on after a normal end, and no handles but its streams.
#include "build_run.h"
#include "child_job.h"
#include "child_run.h"
#include "command_prompt.h"
#include "files.h"
#include "kept_output.h"
#include "../kept_output_checks.h"
#include "locale_text.h"
#include "startup.h"
#include "windows_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The helper programs lie beside the test program.
QString helper(const QString &name) {
    return QCoreApplication::applicationDirPath() + u'/' + name + u".exe"_s;
}

// A child that was not started says why among the results: a row that compares its exit
// status alone would show only -1. (Wine now and then loses a process as it starts.)
ChildResult said_why(ChildResult result) {
    if (result.status == ChildResult::Status::FailedToStart)
        qWarning("not started: %s", qPrintable(result.failure));
    return result;
}

ChildResult run_helper(const QStringList &args, const ChildWatch &watch = {}) {
    return said_why(run_child(QStringList{helper(u"child_helper"_s)} + args, watch));
}

ChildResult run_line(const QString &line, const ChildWatch &watch = {}) {
    return said_why(run_shell(line, watch));
}

QByteArray read_file(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Whether the process is gone, waiting for it up to a generous bound.
bool process_ends(DWORD pid) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return true;
    const bool ended = ::WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return ended;
}

// Gives up on a child that waits for what never comes, so that a failure ends the test.
ChildWatch hang_guard() {
    auto began = std::make_shared<QElapsedTimer>();
    began->start();
    return [began] { return began->elapsed() > 60000; };
}

// The test program's own standard input, as the editor's, for the lifetime of this.
class StandardInput {
public:
    explicit StandardInput(HANDLE input) : saved_(::GetStdHandle(STD_INPUT_HANDLE)) {
        ::SetStdHandle(STD_INPUT_HANDLE, input);
    }
    ~StandardInput() { ::SetStdHandle(STD_INPUT_HANDLE, saved_); }

private:
    HANDLE saved_;
};

// A pipe holding the bytes, its write end closed: reading it gives them, then the end.
HANDLE pipe_holding(const QByteArray &bytes) {
    HANDLE read_end = nullptr, write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, nullptr, 0)) return nullptr;
    DWORD written = 0;
    ::WriteFile(write_end, bytes.constData(), DWORD(bytes.size()), &written, nullptr);
    ::CloseHandle(write_end);
    return read_end;
}

// A file "data" in the folder holding the bytes, by its native path; empty when it cannot
// be written.
QString written_file(const QTemporaryDir &dir, const QByteArray &bytes) {
    const QString path = QDir::toNativeSeparators(dir.filePath(u"data"_s));
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// The helper under a folder with a blank in its name, as a program in "Program Files".
QString helper_in_folder_with_blank(const QTemporaryDir &dir) {
    const QString copy = dir.filePath(u"Program Files/helper.exe"_s);
    QDir(dir.path()).mkpath(u"Program Files"_s);
    QFile::copy(helper(u"child_helper"_s), copy);
    return QDir::toNativeSeparators(copy);
}

}  // namespace

class TestWindowsProcess : public QObject {
    Q_OBJECT

private slots:
    void system_identity();
    void how_the_child_ended_data();
    void how_the_child_ended();
    void streams_apart_with_crlf();
    void megabyte_on_each_stream();
    void long_output_kept_data();
    void long_output_kept();
    void endless_printer_stopped_data();
    void endless_printer_stopped();
    void arguments_quoted_data();
    void arguments_quoted();
    void missing_program_data();
    void missing_program();
    void stopped_with_what_it_started_data();
    void stopped_with_what_it_started();
    void job_limits_refused();
    void code_pages_data();
    void code_pages();
    void long_output_in_code_page_data();
    void long_output_in_code_page();
    void long_mixed_output_kept_data();
    void long_mixed_output_kept();
    void code_page_printer_stopped_data();
    void code_page_printer_stopped();
    void saved_with_crlf();
    void compile_with_gcc_data();
    void compile_with_gcc();
    void compile_with_bundled_gcc_data();
    void compile_with_bundled_gcc();
    void missing_scratch_folder();
    void search_path_too_long();
    void standard_input_data();
    void standard_input();
    void shell_line_whole_data();
    void shell_line_whole();
    void shell_line_without_chcp_data();
    void shell_line_without_chcp();
    void detached_program_data();
    void detached_program();
    void only_its_streams_inherited();
};

void TestWindowsProcess::system_identity() {
    QCOMPARE(system_name(), u"Windows"_s);
    QVERIFY(!login_name().isEmpty());
    QCOMPARE(scratch_source_path(u"Windows"_s, u"Ann Lee"_s, {}),
             u"C:/Users/Ann Lee/AppData/Local/tmp/ravo.c"_s);
}

void TestWindowsProcess::how_the_child_ended_data() {
    QTest::addColumn<QStringList>("args");  // for the helper; a shell command after "cmd"
    QTest::addColumn<int>("exit_code");
    QTest::newRow("status 0") << QStringList{u"exit"_s, u"0"_s} << 0;
    QTest::newRow("status 3") << QStringList{u"exit"_s, u"3"_s} << 3;
    QTest::newRow("access violation") << QStringList{u"crash"_s} << int(0xC0000005);
    QTest::newRow("cmd: exit 7") << QStringList{u"cmd"_s, u"exit 7"_s} << 7;
}

void TestWindowsProcess::how_the_child_ended() {
    QFETCH(QStringList, args);
    QFETCH(int, exit_code);
    const ChildResult result =
        args.first() == u"cmd" ? run_line(args.last()) : run_helper(args);
    QCOMPARE(result.status, ChildResult::Status::Exited);
    QCOMPARE(result.exit_code, exit_code);
    QCOMPARE(result.succeeded(), exit_code == 0);
}

void TestWindowsProcess::streams_apart_with_crlf() {
    ChildResult result = run_helper({u"streams"_s, u"5"_s});
    QCOMPARE(result.exit_code, 5);
    QCOMPARE(result.out, QByteArray("out1\r\nout2\r\n"));
    QCOMPARE(result.err, QByteArray("err\r\n"));
    const ChildTexts texts = read_texts(result, u"the helper"_s);
    QVERIFY(!texts.failure);
    QCOMPARE(texts.out, u"out1\nout2\n"_s);
    QCOMPARE(texts.err, u"err\n"_s);
}

// A reader that waited on one stream while the other's pipe is full would hang here.
void TestWindowsProcess::megabyte_on_each_stream() {
    const ChildResult result = run_helper({u"big"_s});
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out, QByteArray(1 << 20, 'x'));
    QCOMPARE(result.err, QByteArray(1 << 20, 'x'));
}

// Up to the cap a stream is kept byte for byte; past it, its first kept_head_bytes and
// its last kept_tail_bytes with one line between that counts what is left out, a
// character cut in two left out whole (cmd.exe's output: the OEM code page).
void TestWindowsProcess::long_output_kept_data() {
    QTest::addColumn<QString>("source");        // out, err, or cmd (type FILE)
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("character");  // written over the numbered lines ...
    QTest::addColumn<qint64>("at");             // ... from there; -1: none
    QTest::addColumn<qint64>("kept_head");      // bytes kept of the start
    QTest::addColumn<qint64>("tail_from");      // where the kept end begins
    QTest::addColumn<QByteArray>("not_shown");  // the line between; empty: kept whole

    const qint64 cap = kept_output_cap, head = kept_head_bytes, tail = kept_tail_bytes;
    const QByteArray none, euro("\xe2\x82\xac"), grin("\xf0\x9f\x98\x80");
    const qint64 size = cap + 1000, tail_start = size - tail;
    QTest::newRow("one byte under the cap") << u"out"_s << cap - 1 << none << qint64(-1)
                                            << cap - 1 << cap - 1 << QByteArray();
    QTest::newRow("one byte over, standard error")
        << u"err"_s << cap + 1 << none << qint64(-1) << head << head + 1
        << QByteArray("... 1 byte not shown ...\n");
    QTest::newRow("1,234,567 bytes over") << u"out"_s << cap + 1234567 << none << qint64(-1)
                                          << head << head + 1234567
                                          << QByteArray("... 1,234,567 bytes not shown ...\n");
    QTest::newRow("\u20ac across the head's end") << u"out"_s << size << euro << head - 2
                                                   << head - 2 << tail_start
                                                   << QByteArray("... 1,002 bytes not shown ...\n");
    QTest::newRow("4 bytes across the tail's start") << u"err"_s << size << grin << tail_start - 1
                                                     << head << tail_start + 3
                                                     << QByteArray("... 1,003 bytes not shown ...\n");
    QTest::newRow("cmd: one byte over") << u"cmd"_s << cap + 1 << none << qint64(-1) << head
                                        << head + 1 << QByteArray("... 1 byte not shown ...\n");
}

void TestWindowsProcess::long_output_kept() {
    QFETCH(QString, source);
    QFETCH(qint64, size);
    QFETCH(QByteArray, character);
    QFETCH(qint64, at);
    QFETCH(qint64, kept_head);
    QFETCH(qint64, tail_from);
    QFETCH(QByteArray, not_shown);
    QByteArray data = numbered_lines(size);
    if (at >= 0) data.replace(at, character.size(), character);
    QTemporaryDir dir;
    const QString path = written_file(dir, data);
    QVERIFY(!path.isEmpty());

    ChildResult result = source == u"cmd" ? run_line(u"type \""_s + path + u'"')
                                          : run_helper({u"copy"_s, source, path});
    QCOMPARE(result.exit_code, 0);
    QByteArray expected = kept_start_and_end(data, kept_head, tail_from, not_shown);
    data = {};
    const QByteArray &kept = source == u"err" ? result.err : result.out;
    QCOMPARE(kept.size(), expected.size());
    QVERIFY(kept == expected);
    const ChildTexts texts = read_texts(result, source);
    QVERIFY(!texts.failure);
    QVERIFY((source == u"err" ? texts.err : texts.out) == QString::fromUtf8(expected));
}

void TestWindowsProcess::endless_printer_stopped_data() {
    QTest::addColumn<QString>("stream");
    QTest::newRow("standard output") << u"out"_s;
    QTest::newRow("standard error") << u"err"_s;
}

// A program that prints "hi" without end, stopped after a few seconds and well past the
// cap: the first kept_head_bytes of what it printed, one line that counts what is left
// out, and the last kept_tail_bytes, which follow from that count.
void TestWindowsProcess::endless_printer_stopped() {
    QFETCH(QString, stream);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString marker = QDir::toNativeSeparators(dir.filePath(u"past the cap"_s));
    QElapsedTimer running;
    running.start();
    const ChildWatch watch = [&] {
        return (QFile::exists(marker) && running.elapsed() >= 3000) || running.elapsed() > 120000;
    };
    const ChildResult result = run_helper({u"endless"_s, stream, marker}, watch);

    QVERIFY(result.stopped);
    QVERIFY(QFile::exists(marker));
    const QByteArray &kept = stream == u"out" ? result.out : result.err;
    QVERIFY((stream == u"out" ? result.err : result.out).isEmpty());
    const QString why = why_not_endless_his(QString::fromLatin1(kept));
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void TestWindowsProcess::arguments_quoted_data() {
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << u"-o"_s << u"-o"_s;
    QTest::newRow("a login with a blank")
        << u"C:/Users/Ann Lee/AppData/Local/tmp/ravo.c"_s
        << u"\"C:/Users/Ann Lee/AppData/Local/tmp/ravo.c\""_s;
    QTest::newRow("empty") << QString() << u"\"\""_s;
    QTest::newRow("a quote") << u"a\"b"_s << u"\"a\\\"b\""_s;
    QTest::newRow("backslashes alone stay") << u"C:\\tmp\\x"_s << u"C:\\tmp\\x"_s;
    QTest::newRow("backslash before a quote") << u"a\\\"b"_s << u"\"a\\\\\\\"b\""_s;
    QTest::newRow("trailing backslash with a blank") << u"a b\\"_s << u"\"a b\\\\\""_s;
    QTest::newRow("two trailing backslashes") << u"x y\\\\"_s << u"\"x y\\\\\\\\\""_s;
    QTest::newRow("a tab") << u"a\tb"_s << u"\"a\tb\""_s;
    QTest::newRow("quotes only") << u"\"\""_s << u"\"\\\"\\\"\""_s;
    QTest::newRow("not ASCII") << u"\u00e9 \u20ac"_s << u"\"\u00e9 \u20ac\""_s;
}

// Quoted as expected, and the program gets the argument back unchanged.
void TestWindowsProcess::arguments_quoted() {
    QFETCH(QString, arg);
    QFETCH(QString, quoted);
    QCOMPARE(quote_argument(arg), quoted);
    const ChildResult result = run_helper({u"args"_s, arg, u"next"_s});
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(QString::fromUtf8(result.out), u"["_s + arg + u"][next]"_s);
}

void TestWindowsProcess::missing_program_data() {
    QTest::addColumn<QString>("program");
    QTest::newRow("not on the search path") << u"ravo-no-such-program"_s;
    QTest::newRow("a path that does not exist") << u"C:/no/such/folder/ravo"_s;
    QTest::newRow("a folder") << QDir::tempPath();
}

void TestWindowsProcess::missing_program() {
    QFETCH(QString, program);
    const ChildResult result = run_child({program});
    QCOMPARE(result.status, ChildResult::Status::FailedToStart);
    QVERIFY2(result.failure.contains(program), qPrintable(result.failure));
    QVERIFY(!result.succeeded());
}

void TestWindowsProcess::stopped_with_what_it_started_data() {
    QTest::addColumn<bool>("by_the_editors_end");
    QTest::newRow("Stop") << false;
    QTest::newRow("the editor ends") << true;
}

// The helper starts a child that inherits its streams and never ends, then never ends
// itself. Once that child's ID is known the run is stopped: both end, and the run returns.
void TestWindowsProcess::stopped_with_what_it_started() {
    QFETCH(bool, by_the_editors_end);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString pid_file = dir.filePath(u"pid"_s);
    const ChildWatch watch = [&] {
        if (!QFile::exists(pid_file)) return false;
        if (!by_the_editors_end) return true;
        end_running_children();
        return false;
    };
    const ChildResult result = run_helper({u"tree"_s, QDir::toNativeSeparators(pid_file)}, watch);
    QCOMPARE(result.stopped, !by_the_editors_end);
    QVERIFY(!result.succeeded());
    const DWORD grandchild = read_file(pid_file).toULong();
    QVERIFY(grandchild != 0);
    QVERIFY(process_ends(grandchild));
}

// A job whose limits the system refuses (one no Windows has, beside the usual one): the run
// ends before the program starts, with why, rather than run a child in a job that would
// not end with the editor.
void TestWindowsProcess::job_limits_refused() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile go(dir.filePath(u"go"_s));  // so that the program, were it started, ends at once
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    const QStringList argv{helper(u"child_helper"_s), u"await"_s, QDir::toNativeSeparators(dir.path())};
    ChildResult result = run_child_in_job(argv, child_job_limits | 0x80000000ul, hang_guard());
    QCOMPARE(result.status, ChildResult::Status::FailedToStart);
    QVERIFY2(result.failure.contains(u"cannot make a job"_s), qPrintable(result.failure));
    QVERIFY(!QFile::exists(dir.filePath(u"pid"_s)));
    const ChildTexts texts = read_texts(result, u"the program"_s);
    QVERIFY(texts.failure && texts.failure->startsWith(u"cannot start the program: "_s));
}

// Output is read line by line: a line that is valid UTF-8 as UTF-8; another in the ANSI
// code page, which programs write in, or in the OEM one where that differs and reads it as
// likelier text (German 850 beside 1252, Russian 866 beside 1251), a line that both read
// alike with the stream's other lines. cmd.exe's own output (dir, echo) is UTF-8 in every
// code page, also where a short text in the OEM one would be valid UTF-8 too (学 is D1 A7
// in GBK, 채 C3 A4 in Korean), and also beside a program's lines in its code page. A row
// that needs a code page runs where Wine has it (scripts/test-windows runs these again
// under LANG=de_DE.UTF-8, ru_RU.UTF-8, zh_CN.UTF-8 and ko_KR.UTF-8); elsewhere it is
// skipped.
void TestWindowsProcess::code_pages_data() {
    QTest::addColumn<QString>("source");     // "utf8", cmd LINE, or a file copied by the helper
    // In a cmd LINE: FILE, FOLDER (学习.txt and 小学.c), MÜLLER (a file Müller.txt), HELPER
    QTest::addColumn<QByteArray>("file");    // the file's bytes
    QTest::addColumn<QString>("needs");      // "ANSI N" or "OEM N" or "OEM N M", or nothing
    QTest::addColumn<QString>("text");
    const QByteArray none;
    QTest::newRow("program: UTF-8") << u"utf8"_s << none << QString() << u"\u00e9\u20ac"_s;
    QTest::newRow("cmd: echo \u00e9") << u"cmd echo \u00e9"_s << none << QString() << u"\u00e9\n"_s;
    QTest::newRow("cmd: echo Gr\u00f6\u00dfe, OEM 850 or 437")
        << u"cmd echo Gr\u00f6\u00dfe"_s << none << u"OEM 850 437"_s << u"Gr\u00f6\u00dfe\n"_s;
    QTest::newRow("cmd: type of a UTF-8 file")
        << u"cmd type FILE"_s << QByteArray("Gr\xc3\xbc\xc3\x9f" "e \xe4\xb8\xad\xe6\x96\x87\r\n") << QString()
        << u"Gr\u00fc\u00dfe \u4e2d\u6587\n"_s;
    QTest::newRow("program: ANSI 1252, not UTF-8")
        << u"copy"_s << QByteArray("Gr\xf6\xdf" "e\r\n") << u"ANSI 1252"_s << u"Gr\u00f6\u00dfe\n"_s;
    QTest::newRow("program: ANSI 936, not UTF-8")
        << u"copy"_s << QByteArray("\xd6\xd0\xce\xc4 \x81\x40\r\n") << u"ANSI 936"_s << u"\u4e2d\u6587 \u4e02\n"_s;
    QTest::newRow("program: UTF-8 under ANSI 936")
        << u"copy"_s << QByteArray("\xe4\xb8\xad\r\n") << u"ANSI 936"_s << u"\u4e2d\n"_s;
    QTest::newRow("cmd: type of a GBK file, ANSI 936")
        << u"cmd type FILE"_s << QByteArray("\xd6\xd0\xce\xc4\r\n") << u"ANSI 936"_s << u"\u4e2d\u6587\n"_s;
    QTest::newRow("cmd: a program's output in ANSI 1252, not in OEM 850 or 437")
        << u"cmd HELPER copy out FILE"_s << QByteArray("Gr\xf6\xdf" "e\r\n") << u"ANSI 1252"_s
        << u"Gr\u00f6\u00dfe\n"_s;
    QTest::newRow("cmd: dir /b of \u5b66\u4e60.txt and \u5c0f\u5b66.c, OEM 936")
        << u"cmd dir /b FOLDER"_s << none << u"OEM 936"_s << u"\u5b66\u4e60.txt\n\u5c0f\u5b66.c\n"_s;
    QTest::newRow("cmd: echo \u5b66\u4e60, OEM 936")
        << u"cmd echo \u5b66\u4e60"_s << none << u"OEM 936"_s << u"\u5b66\u4e60\n"_s;
    QTest::newRow("cmd: echo \ucc44, OEM 949") << u"cmd echo \ucc44"_s << none << u"OEM 949"_s << u"\ucc44\n"_s;
    // One stream, several writers: each line read in its own.
    struct Writers {
        const char *page;
        QString utf8_text;    // a UTF-8 line's
        QByteArray in_page;   // the program's line, in the page
        QString page_text;
    };
    for (const Writers &w : {Writers{"1252", u"Gr\u00f6\u00dfe"_s, "M\xfcller", u"M\u00fcller"_s},
                             Writers{"936", u"\u5b66\u4e60"_s, "\xd6\xd0\xce\xc4", u"\u4e2d\u6587"_s}}) {
        const QString needs = u"ANSI "_s + QLatin1StringView(w.page);
        const QString text = w.utf8_text + u'\n' + w.page_text + u'\n';
        QTest::addRow("program: a UTF-8 line, then one in ANSI %s", w.page)
            << u"copy"_s << w.utf8_text.toUtf8() + "\r\n" + w.in_page + "\r\n" << needs << text;
        QTest::addRow("cmd: echo, then a program's line in ANSI %s", w.page)
            << u"cmd echo "_s + w.utf8_text + u"& HELPER copy out FILE"_s << w.in_page + "\r\n"
            << needs << text;
    }
    QTest::newRow("cmd: a program's line in ANSI 1252, then dir /b of M\u00fcller.txt")
        << u"cmd HELPER copy out FILE & dir /b M\u00dcLLER"_s << QByteArray("Gr\xf6\xdf" "e\r\n")
        << u"ANSI 1252"_s << u"Gr\u00f6\u00dfe\nM\u00fcller.txt\n"_s;
    // A program that writes in the OEM code page, beside one that writes in the ANSI one.
    QTest::newRow("program: OEM 850, not ANSI 1252")
        << u"copy"_s << QByteArray("Gr\x94\xe1" "e\r\n") << u"OEM 850 437"_s << u"Gr\u00f6\u00dfe\n"_s;
    QTest::newRow("program: OEM 850 and ANSI 1252 lines; Stra\u00dfe as the most")
        << u"copy"_s
        << QByteArray("Gr\x81\xe1" "e aus K\x94ln\r\nGr\xf6\xdf" "e\r\nStra\xe1" "e\r\nM\x81nchen\r\n")
        << u"OEM 850 437"_s << u"Gr\u00fc\u00dfe aus K\u00f6ln\nGr\u00f6\u00dfe\nStra\u00dfe\nM\u00fcnchen\n"_s;
    QTest::newRow("cmd: a program's output in OEM 850")
        << u"cmd HELPER copy out FILE"_s << QByteArray("Gr\x94\xe1" "e\r\n") << u"OEM 850 437"_s
        << u"Gr\u00f6\u00dfe\n"_s;
    QTest::newRow("program: OEM 866, not ANSI 1251")
        << u"copy"_s << QByteArray("\x8f\xe0\xa8\xa2\xa5\xe2, \xac\xa8\xe0\r\n") << u"OEM 866"_s
        << u"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440\n"_s;
    QTest::newRow("program: ANSI 1251, not OEM 866")
        << u"copy"_s << QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0\r\n") << u"ANSI 1251"_s
        << u"\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440\n"_s;
    QTest::newRow("program: OEM 866 and ANSI 1251 lines")
        << u"copy"_s << QByteArray("\x8f\x90\x88\x82\x85\x92\r\n\xcf\xd0\xc8\xc2\xc5\xd2\r\n")
        << u"OEM 866"_s << u"\u041f\u0420\u0418\u0412\u0415\u0422\n\u041f\u0420\u0418\u0412\u0415\u0422\n"_s;
}

namespace {

// Whether this runs under Wine rather than Windows, as Wine's ntdll tells.
bool under_wine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

// The lines of text in the order of their code points, each with its line break.
QString sorted_lines(const QString &text) {
    QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    std::sort(lines.begin(), lines.end());
    return lines.join(u'\n') + u'\n';
}

// Why a row that needs this code page cannot run here; empty when it can.
QString code_page_missing(const QString &needs) {
    if (needs.isEmpty()) return {};
    const QStringList words = needs.split(u' ');
    const unsigned here = words.first() == u"ANSI" ? ::GetACP() : ::GetOEMCP();
    for (const QString &page : words.mid(1))
        if (page.toUInt() == here) return {};
    return QStringLiteral("needs %1; this Wine has %2").arg(needs).arg(here);
}

}  // namespace

void TestWindowsProcess::code_pages() {
    QFETCH(QString, source);
    QFETCH(QByteArray, file);
    QFETCH(QString, needs);
    QFETCH(QString, text);
    const QString missing = code_page_missing(needs);
    if (!missing.isEmpty()) QSKIP(qPrintable(missing));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = QDir::toNativeSeparators(dir.filePath(u"data"_s));
    QFile data(path);
    QVERIFY(data.open(QIODevice::WriteOnly) && data.write(file) == file.size());
    data.close();
    // A folder of two files for dir; dir lists them in the order they are in the folder.
    const QString folder = QDir::toNativeSeparators(dir.filePath(u"folder"_s));
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : {u"\u5b66\u4e60.txt"_s, u"\u5c0f\u5b66.c"_s}) {
        QFile named(folder + u'\\' + name);
        QVERIFY(named.open(QIODevice::WriteOnly));
    }
    const QString mueller = QDir::toNativeSeparators(dir.filePath(u"M\u00fcller.txt"_s));
    QFile named(mueller);
    QVERIFY(named.open(QIODevice::WriteOnly));
    named.close();
    const auto quoted = [](const QString &path) { return u'"' + path + u'"'; };
    ChildResult result =
        source.startsWith(u"cmd ")
            ? run_line(source.sliced(4)
                           .replace(u"FILE"_s, quoted(path))
                           .replace(u"FOLDER"_s, quoted(folder))
                           .replace(u"M\u00dcLLER"_s, quoted(mueller))
                           .replace(u"HELPER"_s, quoted(QDir::toNativeSeparators(helper(u"child_helper"_s)))))
        : source == u"copy" ? run_helper({u"copy"_s, u"out"_s, path})
                            : run_helper({source});
    QCOMPARE(result.exit_code, 0);
    const QByteArray bytes = result.out;
    const ChildTexts texts = read_texts(result, source);
    QVERIFY2(!texts.failure, bytes.toHex().constData());
    if (source == u"cmd type FILE" && !from_utf8(file, false) && under_wine())
        QEXPECT_FAIL("", "Wine's type reads a file in the console's input code page, which chcp "
                         "makes UTF-8 too; Windows types a file's bytes as they are", Continue);
    QCOMPARE(source.startsWith(u"cmd dir") ? sorted_lines(texts.out) : texts.out, text);
}

// Past the cap, an output in a double-byte code page keeps whole characters at both
// cuts, with and without line breaks, on both streams.
void TestWindowsProcess::long_output_in_code_page_data() {
    QTest::addColumn<QString>("source");  // out or err
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<int>("per_line");
    QTest::addColumn<qint64>("size");
    const QByteArray zhong("\xd6\xd0"), kao("\x81\x40");  // GBK: a trail byte in ASCII's range
    int row = 0;
    for (const QByteArray &character : {zhong, kao})
        for (const int per_line : {0, 100})
            for (const qint64 size : {kept_output_cap + 1000, kept_output_cap + 1001}) {
                const char *source = row++ % 2 ? "err" : "out";
                QTest::addRow("%s, %s, %lld bytes, %s", character.toHex(' ').constData(),
                              per_line ? "lines of 100" : "no line breaks", size, source)
                    << QString::fromLatin1(source) << character << per_line << size;
            }
}

void TestWindowsProcess::long_output_in_code_page() {
    QFETCH(QString, source);
    QFETCH(QByteArray, character);
    QFETCH(int, per_line);
    QFETCH(qint64, size);
    const QString missing = code_page_missing(u"ANSI 936"_s);
    if (!missing.isEmpty()) QSKIP(qPrintable(missing));
    RepeatedText text = RepeatedText::of("x", character, per_line);
    text.end_whole(size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = QDir::toNativeSeparators(dir.filePath(u"data"_s));
    QFile file(path);
    const QByteArray data = text.bytes(0, size);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(data) == data.size());
    file.close();

    ChildResult result = run_helper({u"copy"_s, source, path});
    QCOMPARE(result.exit_code, 0);
    const QByteArray expected = text.kept(size);
    const QByteArray &kept = source == u"err" ? result.err : result.out;
    QCOMPARE(kept.size(), expected.size());
    QVERIFY(kept == expected);
    const ChildTexts texts = read_texts(result, source);
    QVERIFY2(!texts.failure, qPrintable(texts.failure.value_or(QString())));
}

void TestWindowsProcess::long_mixed_output_kept_data() {
    QTest::addColumn<QByteArray>("start_line");  // repeated from the start past the head
    QTest::addColumn<bool>("start_in_utf8");     // else in GBK
    QTest::addColumn<QByteArray>("end_line");    // then to the end
    const QByteArray utf8("\xe5\xad\xa6\xe4\xb9\xa0\r\n"), gbk("\xd6\xd0\xce\xc4\r\n");  // 学习, 中文
    QTest::newRow("UTF-8 lines, then GBK ones") << utf8 << true << gbk;
    QTest::newRow("GBK lines, then UTF-8 ones") << gbk << false << utf8;
}

// Past the cap, a stream whose start is in one encoding and whose end in another (a
// program's GBK beside cmd's UTF-8) keeps whole characters at both cuts, each cut made
// for the encoding of the line it falls in: the head ends, and the tail starts, one byte
// into a character.
void TestWindowsProcess::long_mixed_output_kept() {
    QFETCH(QByteArray, start_line);
    QFETCH(bool, start_in_utf8);
    QFETCH(QByteArray, end_line);
    const QString missing = code_page_missing(u"ANSI 936"_s);
    if (!missing.isEmpty()) QSKIP(qPrintable(missing));
    const qint64 head = kept_head_bytes, tail = kept_tail_bytes;
    const qint64 prefix = (head - 1) % start_line.size();
    const qint64 turn = prefix + ((head + 1000) / start_line.size()) * start_line.size();
    const qint64 tail_start = turn + 100 * end_line.size() + 1, size = tail_start + tail;
    QByteArray data(prefix, 'x');
    while (data.size() < turn) data += start_line;
    while (data.size() + end_line.size() <= size) data += end_line;
    data += QByteArray(size - data.size(), 'x');
    // The cut characters: 学 has 3 bytes, 中 2.
    const qint64 kept_head = head - 1, tail_from = tail_start + (start_in_utf8 ? 1 : 2);
    const QByteArray expected =
        kept_start_and_end(data, kept_head, tail_from, not_shown_line(tail_from - kept_head));
    const auto gbk = [](QByteArrayView bytes) { return from_code_page(936, bytes, false).value_or(u"?"_s); };
    const auto utf8 = [](QByteArrayView bytes) { return QString::fromUtf8(bytes); };
    const QByteArrayView start = QByteArrayView(data).first(kept_head);
    const QByteArrayView end = QByteArrayView(data).sliced(tail_from);
    QString text = (start_in_utf8 ? utf8(start) : gbk(start)) + (start.endsWith('\n') ? "" : "\n") +
                   QString::fromLatin1(not_shown_line(tail_from - kept_head)) +
                   (start_in_utf8 ? gbk(end) : utf8(end));
    text.replace(u"\r\n"_s, u"\n"_s);

    QTemporaryDir dir;
    const QString path = written_file(dir, data);
    QVERIFY(!path.isEmpty());
    data = {};
    ChildResult result = run_helper({u"copy"_s, u"out"_s, path});
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out.size(), expected.size());
    QVERIFY(result.out == expected);
    const ChildTexts texts = read_texts(result, u"the helper"_s);
    QVERIFY2(!texts.failure, qPrintable(texts.failure.value_or(QString())));
    QCOMPARE(texts.out.size(), text.size());
    QVERIFY(texts.out == text);
}

// "x", then "\u4e2d" in GBK without end, stopped well past the cap.
void TestWindowsProcess::code_page_printer_stopped_data() {
    QTest::addColumn<QString>("stream");
    QTest::newRow("standard output") << u"out"_s;
    QTest::newRow("standard error") << u"err"_s;
}

void TestWindowsProcess::code_page_printer_stopped() {
    QFETCH(QString, stream);
    const QString missing = code_page_missing(u"ANSI 936"_s);
    if (!missing.isEmpty()) QSKIP(qPrintable(missing));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString marker = QDir::toNativeSeparators(dir.filePath(u"past the cap"_s));
    QElapsedTimer running;
    running.start();
    const ChildWatch watch = [&] { return QFile::exists(marker) || running.elapsed() > 120000; };
    ChildResult result = run_helper({u"endless"_s, stream, marker, u"gbk"_s}, watch);

    QVERIFY(result.stopped);
    QVERIFY(QFile::exists(marker));
    const QByteArray &kept = stream == u"out" ? result.out : result.err;
    const QString why = RepeatedText::of("x", "\xd6\xd0", 0).why_not_kept_stopped(kept);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const ChildTexts texts = read_texts(result, stream);
    QVERIFY2(!texts.failure, qPrintable(texts.failure.value_or(QString())));
}

// ":wq" writes UTF-8 without a byte-order mark, with CR LF.
void TestWindowsProcess::saved_with_crlf() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"saved.c"_s);
    QVERIFY(!save_text(path, u"int main(void)\n{\n\treturn 0; /* \u00e9 */\n}"_s));
    QCOMPARE(read_file(path), QByteArray("int main(void)\r\n{\r\n\treturn 0; /* \xc3\xa9 */\r\n}"));
}

void TestWindowsProcess::compile_with_gcc_data() {
    QTest::addColumn<bool>("adds_exe");  // the compiler writes ravo.exe, not ravo
    QTest::addColumn<QString>("source");
    QTest::addColumn<RunOutcome::Kind>("kind");
    QTest::addColumn<QString>("text");
    const QString hello =
        u"#include <stdio.h>\nint main(void) {\n  printf(\"hi\\n\");\n  return 0;\n}"_s;
    for (const bool adds_exe : {false, true}) {
        const char *how = adds_exe ? "ravo.exe: " : "ravo: ";
        QTest::addRow("%sprints and returns 0", how)
            << adds_exe << hello << RunOutcome::Kind::RunSucceeded << u"hi\n"_s;
        QTest::addRow("%sreturns 1", how)
            << adds_exe
            << u"#include <stdio.h>\nint main(void) { fprintf(stderr, \"bad\\n\"); return 1; }"_s
            << RunOutcome::Kind::RunFailed << u"bad\n"_s;
    }
    QTest::newRow("compile error") << false << u"int main(void) { return 0 }"_s
                                   << RunOutcome::Kind::CompileFailed << QString();
}

// In a folder with a blank in its name, as under a login such as "Ann Lee"; the source
// goes to the compiler with CR LF; both scratch files are gone after the cleanup.
void TestWindowsProcess::compile_with_gcc() {
    QFETCH(bool, adds_exe);
    QFETCH(QString, source);
    QFETCH(RunOutcome::Kind, kind);
    QFETCH(QString, text);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"Ann Lee/tmp"_s));
    const QString tmp_file = dir.filePath(u"Ann Lee/tmp/ravo.c"_s);
    const QByteArray saved_path = qgetenv("PATH");
    if (adds_exe) {
        const QString real = QStandardPaths::findExecutable(u"gcc"_s);
        QVERIFY2(!real.isEmpty(), "gcc.exe is not on the search path");
        qputenv("RAVO_REAL_GCC", QDir::toNativeSeparators(real).toLocal8Bit());
        QVERIFY(QDir(dir.path()).mkpath(u"wrapper"_s));
        QVERIFY(QFile::copy(helper(u"gcc_adding_exe"_s), dir.filePath(u"wrapper/gcc.exe"_s)));
        qputenv("PATH", QDir::toNativeSeparators(dir.filePath(u"wrapper"_s)).toLocal8Bit() + ';' +
                            saved_path);
    }
    const RunOutcome outcome = ::compile_and_run(source, tmp_file);
    qputenv("PATH", saved_path);
    QVERIFY2(outcome.kind != RunOutcome::Kind::Aborted, qPrintable(outcome.failure));
    QCOMPARE(outcome.kind, kind);
    if (text.isEmpty()) QVERIFY(outcome.text.contains(u"error"_s));
    else QCOMPARE(outcome.text, text);
    if (source.contains(u'\n')) {
        const QByteArray written = read_file(tmp_file);
        QCOMPARE(written.count("\r\n"), written.count('\n'));
    }
    const QString tmp_v = scratch_executable_path(tmp_file);
    if (kind != RunOutcome::Kind::CompileFailed)
        QCOMPARE(QFile::exists(tmp_v + u".exe"_s), adds_exe);
    QVERIFY(!remove_scratch_files(tmp_file));
    for (const QString &path : {tmp_file, tmp_v, tmp_v + u".exe"_s})
        QVERIFY2(!QFile::exists(path), qPrintable(path));
}

namespace {

// The DLLs a program imports, as the bundled compiler's objdump lists them.
QStringList imported_dlls(const QString &program) {
    ChildResult dump = run_child({u"objdump"_s, u"-p"_s, program});
    QStringList names;
    for (const QString &line : QString::fromLocal8Bit(dump.out).split(u'\n')) {
        const qsizetype at = line.indexOf(u"DLL Name: "_s);
        if (at >= 0) names << line.mid(at + 10).trimmed().toLower();
    }
    return names;
}

}  // namespace

void TestWindowsProcess::compile_with_bundled_gcc_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<RunOutcome::Kind>("kind");
    QTest::addColumn<QString>("text");  // %1: the scratch source's path
    QTest::newRow("hello: ravo.exe written, run and removed")
        << u"#include <stdio.h>\nint main(void) {\n  printf(\"hi\\n\");\n  return 0;\n}"_s
        << RunOutcome::Kind::RunSucceeded << u"hi\n"_s;
    QTest::newRow("missing semicolon: GCC's own message")
        << u"int main(void) { return 0 }"_s << RunOutcome::Kind::CompileFailed
        << u"%1: In function 'main':\n"
           "%1:1:26: error: expected ';' before '}' token\n"
           "    1 | int main(void) { return 0 }\n"
           "      |                          ^~\n"
           "      |                          ;\n"_s;
    // mingw-w64's own printf, which the compiler's specs choose: the UCRT's would print
    // the 80-bit long double as 0.0.
    QTest::newRow("C99 printf conversions")
        << u"#include <stdio.h>\nint main(void) {\n"
           "  printf(\"%zu %lld %.1Lf %hhd\\n\", sizeof(int), 1LL << 40, 2.5L, 300);\n"
           "  return 0;\n}"_s
        << RunOutcome::Kind::RunSucceeded << u"4 1099511627776 2.5 44\n"_s;
    QTest::newRow("windows.h and MessageBeep")
        << u"#include <stdio.h>\n#include <windows.h>\n"
           "int main(void) {\n  MessageBeep(0);\n  puts(\"beeped\");\n  return 0;\n}"_s
        << RunOutcome::Kind::RunSucceeded << u"beeped\n"_s;
}

// The compiler of the downloads first on the search path, in a folder with a blank in its
// name: what it builds imports the UCRT, which Windows 10 and 11 have, and no msvcrt.dll.
void TestWindowsProcess::compile_with_bundled_gcc() {
    QFETCH(QString, source);
    QFETCH(RunOutcome::Kind, kind);
    QFETCH(QString, text);
    const QString gcc_bin = qEnvironmentVariable("RAVO_TEST_GCC");
    if (gcc_bin.isEmpty()) QSKIP("RAVO_TEST_GCC names no folder holding the bundled gcc.exe");
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"Ann Lee/tmp"_s));
    const QString tmp_file = dir.filePath(u"Ann Lee/tmp/ravo.c"_s);
    const QByteArray saved_path = qgetenv("PATH");
    qputenv("PATH", gcc_bin.toLocal8Bit() + ';' + saved_path);
    const RunOutcome outcome = ::compile_and_run(source, tmp_file);
    const QString tmp_v = scratch_executable_path(tmp_file);
    const QStringList imports = imported_dlls(tmp_v + u".exe"_s);
    qputenv("PATH", saved_path);
    QVERIFY2(outcome.kind != RunOutcome::Kind::Aborted, qPrintable(outcome.failure));
    QCOMPARE(outcome.text, QString(text).replace(u"%1"_s, tmp_file));
    QCOMPARE(outcome.kind, kind);
    if (kind != RunOutcome::Kind::CompileFailed) {
        QVERIFY(QFile::exists(tmp_v + u".exe"_s));
        QVERIFY(!QFile::exists(tmp_v));
        QVERIFY2(imports.contains(u"ucrtbase.dll"_s) ||
                     imports.filter(u"api-ms-win-crt-"_s).size() > 0,
                 qPrintable(imports.join(u' ')));
        QVERIFY2(!imports.contains(u"msvcrt.dll"_s), qPrintable(imports.join(u' ')));
    }
    QVERIFY(!remove_scratch_files(tmp_file));
    for (const QString &path : {tmp_file, tmp_v, tmp_v + u".exe"_s})
        QVERIFY2(!QFile::exists(path), qPrintable(path));
}

// The user's own scratch folder is not made: the compile ends before gcc.
void TestWindowsProcess::missing_scratch_folder() {
    QTemporaryDir dir;
    const RunOutcome outcome =
        compile_and_run(u"int main(void) { return 0; }"_s, dir.filePath(u"no-such/ravo.c"_s));
    QCOMPARE(outcome.kind, RunOutcome::Kind::Aborted);
    QVERIFY(!QFile::exists(dir.filePath(u"no-such"_s)));
}

namespace {

// A search path of this many characters: folders C:\Tools\00000\bin and on, the last one
// cut short where the length is reached.
QString search_path_of(int length) {
    QString path;
    for (int i = 0; path.size() < length; ++i)
        path += u"C:\\Tools\\%1\\bin;"_s.arg(i, 5, 10, QChar(u'0'));
    return path.left(length);
}

}  // namespace

// The editor of the downloads, as build-windows lays it out beside these tests, started
// with a search path of 32,760 characters and no gcc on it: its compiler's folder does not
// fit, which start-up says in one line on the standard error stream before it goes on to
// open its window (on the display that Wine draws on).
void TestWindowsProcess::search_path_too_long() {
    const QString folder = QCoreApplication::applicationDirPath() + u"/../ravo"_s;
    if (!QFile::exists(folder + u"/ravo.exe"_s) || !QFile::exists(folder + u"/gcc/bin/gcc.exe"_s))
        QSKIP("no ravo.exe with gcc\\bin\\gcc.exe in ../ravo");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"PATH"_s, search_path_of(32760));
    environment.remove(u"QT_QPA_PLATFORM"_s);  // its folder has the Windows platform alone
    QProcess editor;
    editor.setProcessEnvironment(environment);
    editor.setReadChannel(QProcess::StandardError);
    editor.start(folder + u"/ravo.exe"_s, {});
    QVERIFY2(editor.waitForStarted(60000), qPrintable(editor.errorString()));
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains('\n') && editor.state() == QProcess::Running && waited.elapsed() < 60000) {
        editor.waitForReadyRead(1000);
        said += editor.readAllStandardError();
    }
    const bool went_on = editor.state() == QProcess::Running;
    editor.kill();
    editor.waitForFinished(30000);
    said += editor.readAllStandardError();
    const QString line = QString::fromLocal8Bit(said);
    QVERIFY2(line.startsWith(u"ravo: cannot add "_s), qPrintable(line));
    QVERIFY2(line.endsWith(u"\\gcc\\bin to the search path (F5 finds no gcc): "
                           "it would pass 32,767 characters\r\n"_s),
             qPrintable(line));
    QCOMPARE(line.count(u'\n'), 1);
    QVERIFY(went_on);
}

void TestWindowsProcess::standard_input_data() {
    QTest::addColumn<QByteArray>("editors");  // what the editor's own holds; none: null
    QTest::addColumn<QByteArray>("read");
    QTest::newRow("the editor has none: the end at once") << QByteArray() << QByteArray();
    QTest::newRow("the editor's own: a pipe") << QByteArray("typed\n") << QByteArray("typed\n");
    QTest::newRow("the editor's own: empty") << QByteArray("") << QByteArray();
}

// Started from the Start menu the editor has no standard input: a program that reads
// one must meet its end, as it does on Linux, not wait on a hidden console until Stop.
void TestWindowsProcess::standard_input() {
    QFETCH(QByteArray, editors);
    QFETCH(QByteArray, read);
    const HANDLE input = editors.isNull() ? nullptr : pipe_holding(editors);
    QVERIFY(editors.isNull() || input);
    ChildResult result;
    {
        StandardInput as_editors(input);
        result = run_helper({u"stdin"_s}, hang_guard());
    }
    if (input) ::CloseHandle(input);
    QVERIFY2(!result.stopped, "the program still waited for its input after a minute");
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out, "[" + read + "]EOF");
}

void TestWindowsProcess::shell_line_whole_data() {
    QTest::addColumn<QString>("line");  // HELPER: the quoted helper, in "Program Files"
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("a quoted path and four quotes, with %")
        << u"\"HELPER\" args \"--format=%h %s\" \"b c\""_s << QByteArray("[--format=%h %s][b c]");
    QTest::newRow("a quoted path alone") << u"\"HELPER\" args"_s << QByteArray();
    QTest::newRow("a quoted path, then &")
        << u"\"HELPER\" args \"x & y\" & echo done"_s << QByteArray("[x & y]done\r\n");
    QTest::newRow("starts and ends with a quote")
        << u"\"HELPER\" args \"last\""_s << QByteArray("[last]");
    QTest::newRow("quotes after a plain word") << u"echo \"a\" \"b\""_s
                                               << QByteArray("\"a\" \"b\"\r\n");
    QTest::newRow("a variable") << u"echo %RAVO_SHELL_WORD%!"_s << QByteArray("word!\r\n");
}

// The line reaches cmd.exe as it was typed: quotes are not taken off its ends.
void TestWindowsProcess::shell_line_whole() {
    QFETCH(QString, line);
    QFETCH(QByteArray, out);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    line.replace(u"HELPER"_s, helper_in_folder_with_blank(dir));
    qputenv("RAVO_SHELL_WORD", "word");
    const ChildResult result = run_line(line);
    qunsetenv("RAVO_SHELL_WORD");
    QVERIFY2(result.err.isEmpty(), result.err.constData());
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out, out);
}

namespace {

QString system_folder() {
    wchar_t folder[MAX_PATH];
    const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
    return QDir::fromNativeSeparators(QString::fromWCharArray(folder, int(n)));
}

// Whether the OEM code page has every character of the text.
bool oem_code_page_has(const QString &text) {
    const std::wstring wide = text.toStdWString();
    BOOL lacks = FALSE;
    ::WideCharToMultiByte(::GetOEMCP(), WC_NO_BEST_FIT_CHARS, wide.c_str(), int(wide.size()),
                          nullptr, 0, nullptr, &lacks);
    return !lacks;
}

// The system's chcp.com moved aside while this lives; back after, also after a run of the
// tests that ended before putting it back. Under Wine the test's own prefix allows it; a
// Windows that does not leaves moved() false. (Another program put in its place, as for a
// chcp that a policy blocks, does not fail under Wine, which runs its own chcp instead.)
class ChcpAside {
public:
    ChcpAside() : path_(system_folder() + u"/chcp.com"_s), aside_(path_ + u".ravo-aside"_s) {
        if (!QFile::exists(path_) && QFile::exists(aside_)) QFile::rename(aside_, path_);
        moved_ = QFile::rename(path_, aside_);
    }
    ~ChcpAside() {
        if (moved_) QFile::rename(aside_, path_);
    }
    ChcpAside(const ChcpAside &) = delete;
    ChcpAside &operator=(const ChcpAside &) = delete;
    bool moved() const { return moved_; }

private:
    QString path_, aside_;
    bool moved_ = false;
};

}  // namespace

void TestWindowsProcess::shell_line_without_chcp_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("echo hi") << u"echo hi"_s << 0 << QByteArray("hi\r\n");
    QTest::newRow("exit 3") << u"exit 3"_s << 3 << QByteArray();
    // cmd then writes in the OEM code page, where that has \u00e9 (82 in 850, \u201a in 1252)
    QTest::newRow("echo \u00e9") << u"echo \u00e9"_s << 0 << u"\u00e9\r\n"_s.toUtf8();
}

// Where chcp cannot run (here: it is missing), a line still ends with its own status ("echo hi" with 0, not
// chcp's 9009), and its output is still text.
void TestWindowsProcess::shell_line_without_chcp() {
    QFETCH(QString, line);
    QFETCH(int, status);
    QFETCH(QByteArray, out);
    if (!oem_code_page_has(QString::fromUtf8(out)))
        QSKIP("the OEM code page, in which cmd then writes, lacks the text");
    const ChcpAside aside;
    if (!aside.moved()) QSKIP("chcp.com cannot be moved aside here");
    ChildResult result = run_line(line, hang_guard());
    QCOMPARE(result.exit_code, status);
    const ChildTexts texts = read_texts(result, u"cmd.exe"_s);
    QVERIFY(!texts.failure);
    QCOMPARE(texts.out, QString::fromUtf8(out).replace(u"\r\n"_s, u"\n"_s));
    const ShellReply reply = run_prompt_command(line, hang_guard());
    QCOMPARE(reply.kind, status == 0 ? ShellReply::Kind::Output : ShellReply::Kind::ErrorOutput);
}

void TestWindowsProcess::detached_program_data() {
    QTest::addColumn<QString>("how");  // the run ends: "itself", "Stop" or "editor"
    QTest::addColumn<bool>("by_shell");  // the helper started by a shell command
    QTest::addColumn<bool>("lives_on");
    QTest::newRow("the program ends by itself") << u"itself"_s << false << true;
    QTest::newRow("the shell command ends by itself") << u"itself"_s << true << true;
    QTest::newRow("Stop") << u"Stop"_s << false << false;
    QTest::newRow("Stop of the shell command") << u"Stop"_s << true << false;
    QTest::newRow("the editor ends") << u"editor"_s << false << false;
}

// A program started apart, holding none of the streams, outlives a run that ended by
// itself, as on Linux; Stop and the editor's end still take it along. (One that holds
// them, as Notepad started by "start notepad" does under a real cmd.exe, keeps the run
// waiting instead.)
void TestWindowsProcess::detached_program() {
    QFETCH(QString, how);
    QFETCH(bool, by_shell);
    QFETCH(bool, lives_on);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = QDir::toNativeSeparators(dir.path());
    const ChildWatch watch = [&] {
        if (how == u"itself" || !QFile::exists(dir.filePath(u"pid"_s))) return false;
        if (how == u"Stop") return true;
        end_running_children();
        return false;
    };
    const QStringList args{u"detach"_s, folder, how == u"itself" ? u"exit"_s : u"sleep"_s};
    const ChildResult result =
        by_shell ? run_line(command_line_for(
                                QStringList{QDir::toNativeSeparators(helper(u"child_helper"_s))} +
                                args),
                            watch)
                 : run_helper(args, watch);
    QCOMPARE(result.stopped, how == u"Stop");
    QCOMPARE(result.succeeded(), how == u"itself");
    const DWORD detached = read_file(dir.filePath(u"pid"_s)).toULong();
    QVERIFY(detached != 0);
    if (!lives_on) {
        QVERIFY(process_ends(detached));
        return;
    }
    // Told to go on only now that the run is over: the marker shows it was still there.
    QFile go(dir.filePath(u"go"_s));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(u"marker"_s)), 60000);
    QVERIFY(process_ends(detached));
}

// A handle the editor made inheritable for some other purpose stays the editor's: the
// child gets its three streams and nothing else.
void TestWindowsProcess::only_its_streams_inherited() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::wstring path = QDir::toNativeSeparators(dir.filePath(u"editors"_s)).toStdWString();
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    QVERIFY(file != INVALID_HANDLE_VALUE);
    const ChildResult result =
        run_helper({u"handle"_s, QString::number(quintptr(file))}, hang_guard());
    ::CloseHandle(file);
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(read_file(dir.filePath(u"editors"_s)), QByteArray());
}

QTEST_GUILESS_MAIN(TestWindowsProcess)
#include "test_windows_process.moc"
