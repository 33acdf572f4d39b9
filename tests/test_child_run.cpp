// The child run with real processes: both streams read side by side until each is
// closed, then the child reaped; how it ended; what is kept of a long output; and the
// strict decoding of its output.
#include "child_run.h"
#include "kept_output.h"
#include "kept_output_checks.h"
#include "stopped_printer.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;
using Status = ChildResult::Status;

class TestChildRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { forbid_core_files(); }
    void megabyte_on_each_stream_at_once();
    void background_grandchild_holds_the_streams();
    void program_that_cannot_be_started_data();
    void program_that_cannot_be_started();
    void how_the_child_ended_data();
    void how_the_child_ended();
    void arguments_pass_unchanged();
    void search_path_data();
    void search_path();
    void signals_start_clean();
    void long_output_kept_data();
    void long_output_kept();
    void long_output_across_the_seam_data();
    void long_output_across_the_seam();
    void endless_printer_stopped_data();
    void endless_printer_stopped();
    void decode_output_data();
    void decode_output();
};

namespace {

// What is kept of data read as a child's output is, 64 KiB at a time.
QByteArray kept_of(const QByteArray &data) {
    KeptOutput kept;
    for (qsizetype at = 0; at < data.size(); at += 65536)
        kept.append(QByteArrayView(data).sliced(at, std::min<qsizetype>(65536, data.size() - at)));
    return kept.take(false);
}

bool write_file(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

// Both children write a megabyte of random bytes at the same time; a reader that waits on
// one stream while the other's pipe is full would hang here.
void TestChildRun::megabyte_on_each_stream_at_once() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray data(1 << 20, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(data.data()),
                                          data.size() / 4);
    const QString path = dir.filePath(QStringLiteral("data"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
    file.close();

    const ChildResult result =
        run_child({u"sh"_s, u"-c"_s, u"cat \"$1\" & cat \"$1\" >&2; wait"_s, u"sh"_s, path});

    QCOMPARE(result.status, Status::Exited);
    QCOMPARE(result.exit_code, 0);
    QCOMPARE(result.out.size(), data.size());
    QCOMPARE(result.err.size(), data.size());
    QVERIFY(result.out == data);
    QVERIFY(result.err == data);
}

// The shell ends at once; the background process it left keeps both streams open for a
// second and writes to both before it closes them. The run waits for it.
void TestChildRun::background_grandchild_holds_the_streams() {
    const ChildResult result = run_shell(
        u"(sleep 1; echo late; echo late-err >&2) & echo early; echo early-err >&2; exit 4"_s);
    QCOMPARE(result.status, Status::Exited);
    QCOMPARE(result.exit_code, 4);
    QCOMPARE(result.out, QByteArray("early\nlate\n"));
    QCOMPARE(result.err, QByteArray("early-err\nlate-err\n"));
}

void TestChildRun::program_that_cannot_be_started_data() {
    QTest::addColumn<QStringList>("argv");
    QTest::newRow("not on the search path") << QStringList{u"ravo-no-such-program"_s};
    QTest::newRow("absolute path that does not exist") << QStringList{u"/nonexistent/ravo"_s};
    QTest::newRow("a directory") << QStringList{u"/tmp"_s};
    QTest::newRow("a file that is not executable") << QStringList{u"/etc/hostname"_s};
    QTest::newRow("no program named") << QStringList{};
}

void TestChildRun::program_that_cannot_be_started() {
    QFETCH(QStringList, argv);
    const ChildResult result = run_child(argv);
    QCOMPARE(result.status, Status::FailedToStart);
    QVERIFY(!result.failure.isEmpty());
    if (!argv.isEmpty()) QVERIFY2(result.failure.contains(argv.first()), qPrintable(result.failure));
    QVERIFY(!result.succeeded());
    QVERIFY(result.out.isEmpty() && result.err.isEmpty());
}

void TestChildRun::how_the_child_ended_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<Status>("status");
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("succeeded");

    QTest::newRow("status 0") << "true" << Status::Exited << 0 << 0 << true;
    QTest::newRow("status 3") << "exit 3" << Status::Exited << 3 << 0 << false;
    // The shell's "not found" is an ordinary failing program, not a failure to start.
    QTest::newRow("status 127 from the shell")
        << "ravo-no-such-program" << Status::Exited << 127 << 0 << false;
    QTest::newRow("killed by SIGTERM") << "kill -TERM $$" << Status::Killed << -1 << int(SIGTERM)
                                       << false;
    QTest::newRow("killed by SIGKILL") << "kill -KILL $$" << Status::Killed << -1 << int(SIGKILL)
                                       << false;
}

void TestChildRun::how_the_child_ended() {
    QFETCH(QString, command);
    QFETCH(Status, status);
    QFETCH(int, exit_code);
    QFETCH(int, signal);
    QFETCH(bool, succeeded);

    const ChildResult result = run_shell(command);
    QCOMPARE(result.status, status);
    QCOMPARE(result.exit_code, exit_code);
    QCOMPARE(result.signal, signal);
    QCOMPARE(result.succeeded(), succeeded);
}

// No shell between: blanks, quotes and dollars reach the program as they are.
void TestChildRun::arguments_pass_unchanged() {
    const ChildResult result =
        run_child({u"printf"_s, u"[%s]"_s, u"a b"_s, u"$HOME"_s, u"'\"*"_s, u"\u00e9"_s});
    QCOMPARE(result.status, Status::Exited);
    QCOMPARE(result.out, QByteArray("[a b][$HOME]['\"*][\xc3\xa9]"));
}

// The search as execvp makes it: a file that may not be run is passed over for one later
// on the path, and is what is reported when there is no other.
void TestChildRun::search_path_data() {
    QTest::addColumn<QStringList>("dirs");  // each: "x" for a runnable ravo-prog, "-" for one that is not
    QTest::addColumn<QString>("expected");  // its output, or the failure's end
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    const QString missing = QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("found") << QStringList{u"x"_s} << u"ran 0\n"_s;
    QTest::newRow("not runnable, then found") << QStringList{u"-"_s, u"x"_s} << u"ran 1\n"_s;
    QTest::newRow("missing, then found") << QStringList{u""_s, u"x"_s} << u"ran 1\n"_s;
    QTest::newRow("only not runnable") << QStringList{u"-"_s, u""_s} << denied;
    QTest::newRow("nowhere") << QStringList{u""_s} << missing;
}

void TestChildRun::search_path() {
    QFETCH(QStringList, dirs);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QStringList path;
    for (int i = 0; i < dirs.size(); ++i) {
        const QString dir = root.filePath(QString::number(i));
        QVERIFY(QDir().mkpath(dir));
        path << dir;
        if (dirs[i].isEmpty()) continue;
        QFile program(dir + u"/ravo-prog"_s);
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write(QStringLiteral("#!/bin/sh\necho ran %1\n").arg(i).toUtf8());
        program.close();
        program.setPermissions(dirs[i] == u"x" ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner);
    }
    const QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(path.join(u':')));
    const ChildResult result = run_child({u"ravo-prog"_s});
    qputenv("PATH", old_path);
    if (result.status == Status::FailedToStart)
        QCOMPARE(result.failure, u"ravo-prog: "_s + expected);
    else
        QCOMPARE(QString::fromUtf8(result.out), expected);
}

// What the editor set after it was started is no business of the child's: a signal it
// blocked or ignored itself reaches the child at the default action (what its launcher
// ignored would stay ignored; the environment rows show that).
void TestChildRun::signals_start_clean() {
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);
    const auto old_action = std::signal(SIGUSR2, SIG_IGN);
    const ChildResult result = run_child({u"grep"_s, u"^Sig\\(Blk\\|Ign\\)"_s, u"/proc/self/status"_s});
    std::signal(SIGUSR2, old_action);
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    QCOMPARE(result.status, Status::Exited);
    const QList<QByteArray> lines = result.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QByteArray("SigBlk:\t0000000000000000"));
    const bool usr2_ignored = lines[1].split('\t').last().toULongLong(nullptr, 16) & (1ull << (SIGUSR2 - 1));
    QVERIFY2(!usr2_ignored, lines[1].constData());
}

// A stream up to the cap is kept byte for byte; a longer one keeps its first
// kept_head_bytes and its last kept_tail_bytes with one line between that counts what is
// left out. A character cut in two by either cut is left out whole, and counted.
void TestChildRun::long_output_kept_data() {
    QTest::addColumn<QString>("stream");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("character");  // written over the numbered lines
    QTest::addColumn<int>("before_head_end");   // it starts so many bytes before the
    QTest::addColumn<int>("before_tail_start"); // head's end, the tail's start; -1: not there
    QTest::addColumn<qint64>("kept_head");      // bytes kept of the start
    QTest::addColumn<qint64>("tail_from");      // where the kept end begins
    QTest::addColumn<QByteArray>("not_shown");  // the line between; empty: kept whole

    const qint64 cap = kept_output_cap, head = kept_head_bytes, tail = kept_tail_bytes;
    const QByteArray none, e_acute("\xc3\xa9"), euro("\xe2\x82\xac"), grin("\xf0\x9f\x98\x80");
    for (const char *stream : {"stdout", "stderr"}) {
        QTest::addRow("%s, one byte under the cap", stream)
            << stream << cap - 1 << none << -1 << -1 << cap - 1 << cap - 1 << QByteArray();
        QTest::addRow("%s, at the cap", stream)
            << stream << cap << none << -1 << -1 << cap << cap << QByteArray();
        QTest::addRow("%s, one byte over", stream)
            << stream << cap + 1 << none << -1 << -1 << head << head + 1
            << QByteArray("... 1 byte not shown ...\n");
        QTest::addRow("%s, 1,234,567 bytes over", stream)
            << stream << cap + 1234567 << none << -1 << -1 << head << head + 1234567
            << QByteArray("... 1,234,567 bytes not shown ...\n");
    }
    const qint64 size = cap + 1000, tail_start = size - tail;
    const struct {
        const char *name;
        QByteArray character;
        int before_head_end, before_tail_start;
        qint64 kept_head, tail_from;
        const char *not_shown;
    } rows[] = {
        {"\u00e9 across the head's end", e_acute, 1, -1, head - 1, tail_start, "1,001 bytes"},
        {"\u20ac across the head's end, one byte in", euro, 1, -1, head - 1, tail_start, "1,001 bytes"},
        {"\u20ac across the head's end, two bytes in", euro, 2, -1, head - 2, tail_start, "1,002 bytes"},
        {"4 bytes across the head's end, three in", grin, 3, -1, head - 3, tail_start, "1,003 bytes"},
        {"4 bytes that end the head", grin, 4, -1, head, tail_start, "1,000 bytes"},
        {"\u00e9 across the tail's start", e_acute, -1, 1, head, tail_start + 1, "1,001 bytes"},
        {"4 bytes across the tail's start, one out", grin, -1, 1, head, tail_start + 3, "1,003 bytes"},
        {"4 bytes across the tail's start, three out", grin, -1, 3, head, tail_start + 1, "1,001 bytes"},
        {"4 bytes that start the tail", grin, -1, 0, head, tail_start, "1,000 bytes"},
        {"\u20ac across both", euro, 2, 1, head - 2, tail_start + 2, "1,004 bytes"},
    };
    for (const auto &r : rows)
        QTest::addRow("%s", r.name)
            << "stdout" << size << r.character << r.before_head_end << r.before_tail_start
            << r.kept_head << r.tail_from
            << "... " + QByteArray(r.not_shown) + " not shown ...\n";
}

void TestChildRun::long_output_kept() {
    QFETCH(QString, stream);
    QFETCH(qint64, size);
    QFETCH(QByteArray, character);
    QFETCH(int, before_head_end);
    QFETCH(int, before_tail_start);
    QFETCH(qint64, kept_head);
    QFETCH(qint64, tail_from);
    QFETCH(QByteArray, not_shown);
    QByteArray data = numbered_lines(size);
    if (before_head_end >= 0)
        data.replace(kept_head_bytes - before_head_end, character.size(), character);
    if (before_tail_start >= 0)
        data.replace(size - kept_tail_bytes - before_tail_start, character.size(), character);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"data"_s);
    QVERIFY(write_file(path, data));

    const QString command = stream == u"stdout" ? u"cat \"$1\""_s : u"cat \"$1\" >&2"_s;
    ChildResult result = run_child({u"sh"_s, u"-c"_s, command, u"sh"_s, path});

    QVERIFY(result.succeeded());
    QByteArray expected = kept_start_and_end(data, kept_head, tail_from, not_shown);
    data = {};
    const QByteArray &kept = stream == u"stdout" ? result.out : result.err;
    QVERIFY((stream == u"stdout" ? result.err : result.out).isEmpty());
    QCOMPARE(kept.size(), expected.size());
    QVERIFY(kept == expected);
    const ChildTexts texts = read_texts(result, u"cat"_s);
    QVERIFY(!texts.failure);
    QVERIFY((stream == u"stdout" ? texts.out : texts.err) == QString::fromUtf8(expected));
}

// The ring that keeps the end is written round and round: its oldest bytes lie after its
// seam, its newest before. A stream of one UTF-8 character, with or without line breaks,
// with the seam at each offset within a character and the tail's start at each offset
// within one (in lines, one byte in).
void TestChildRun::long_output_across_the_seam_data() {
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<int>("per_line");  // characters to a line; 0: no line breaks
    QTest::addColumn<int>("seam_in");   // the seam lies so many bytes into a character
    QTest::addColumn<int>("tail_in");   // the tail's start so many

    for (const QByteArray &character : {QByteArray("\xc3\xa9"), QByteArray("\xe4\xb8\xad"),
                                        QByteArray("\xf0\x9f\x98\x80")})
        for (const int per_line : {0, 100})
            for (int seam_in = 0; seam_in < character.size(); ++seam_in)
                for (int tail_in = 0; tail_in < character.size(); ++tail_in) {
                    if (per_line && tail_in != 1) continue;  // lines: the tail one byte in
                    QTest::addRow("%d bytes, %s, seam %d in, tail %d in", int(character.size()),
                                  per_line ? "lines of 100" : "no line breaks", seam_in, tail_in)
                        << character << per_line << seam_in << tail_in;
                }
}

void TestChildRun::long_output_across_the_seam() {
    QFETCH(QByteArray, character);
    QFETCH(int, per_line);
    QFETCH(int, seam_in);
    QFETCH(int, tail_in);
    const qint64 k = character.size();
    RepeatedText text = RepeatedText::of({}, character, per_line);
    const qint64 unit = text.unit.size();
    // Until the ring has gone round once more, its seam lies at the cap; put it into the
    // 51st character of a line, the tail's start into the 21st.
    const qint64 seam_at = (per_line ? 50 * k : 0) + seam_in;
    const qint64 tail_at = (per_line ? 20 * k : 0) + tail_in;
    const qint64 prefix = (kept_output_cap - seam_at) % unit + unit;
    text.prefix = QByteArray(prefix, 'x');
    const qint64 from = kept_head_bytes + 5000;
    const qint64 tail_start = from + ((prefix + tail_at - from) % unit + unit) % unit;
    const qint64 size = tail_start + kept_tail_bytes;
    QCOMPARE((kept_output_cap - prefix) % unit, seam_at);
    QCOMPARE((tail_start - prefix) % unit, tail_at);

    text.end_whole(size);
    const QByteArray kept = kept_of(text.bytes(0, size));
    const QByteArray expected = text.kept(size);
    QCOMPARE(kept.size(), expected.size());
    QVERIFY(kept == expected);
    QVERIFY(::decode_output(kept).has_value());
}

void TestChildRun::endless_printer_stopped_data() {
    QTest::addColumn<QString>("stream");
    QTest::newRow("standard output") << u"stdout"_s;
    QTest::newRow("standard error") << u"stderr"_s;
}

// A program that prints "hi" without end, stopped after a few seconds and well past the
// cap: the first kept_head_bytes of what it printed, one line that counts what is left
// out, and the last kept_tail_bytes, which follow from that count.
void TestChildRun::endless_printer_stopped() {
    QFETCH(QString, stream);
    const std::optional<ChildResult> result =
        run_stopped_printer(stream, u"\"\""_s, u"\"hi\\n\""_s, 7000000, 3000);
    QVERIFY(result);
    QVERIFY(result->stopped);
    const QByteArray &kept = stream == u"stdout" ? result->out : result->err;
    QVERIFY((stream == u"stdout" ? result->err : result->out).isEmpty());
    const QString why = why_not_endless_his(QString::fromLatin1(kept));
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void TestChildRun::decode_output_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("is_text");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << true << "";
    QTest::newRow("plain") << QByteArray("one\ntwo\n") << true << "one\ntwo\n";
    QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\n") << true << "one\ntwo\n";
    QTest::newRow("lone CR") << QByteArray("one\rtwo\r") << true << "one\ntwo\n";
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << true << "a\n\nb";
    QTest::newRow("LF CR") << QByteArray("a\n\rb") << true << "a\n\nb";
    QTest::newRow("UTF-8") << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80") << true
                           << "\u00e9\u20ac\U0001F600";
    QTest::newRow("no-break space") << QByteArray("a\xc2\xa0") << true << "a\u00a0";
    QTest::newRow("a BOM is kept") << QByteArray("\xef\xbb\xbfhi") << true << u"\ufeffhi"_s;
    QTest::newRow("NUL is text") << QByteArray("a\0b", 3) << true << QString(QChar(u'a')) + QChar(0) + u'b';
    QTest::newRow("invalid byte") << QByteArray("ok\xff") << false << "";
    QTest::newRow("lone continuation byte") << QByteArray("\x80") << false << "";
    QTest::newRow("truncated multibyte at the end") << QByteArray("ok\xe2\x82") << false << "";
    QTest::newRow("truncated multibyte inside") << QByteArray("\xe2\x82ok") << false << "";
    QTest::newRow("overlong encoding") << QByteArray("\xc0\xaf") << false << "";
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << false << "";
}

void TestChildRun::decode_output() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, is_text);
    QFETCH(QString, text);
    const std::optional<QString> decoded = ::decode_output(bytes);
    QCOMPARE(decoded.has_value(), is_text);
    if (is_text) QCOMPARE(*decoded, text);
}

QTEST_GUILESS_MAIN(TestChildRun)
#include "test_child_run.moc"
