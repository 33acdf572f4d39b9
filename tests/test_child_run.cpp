// The child run with real processes: both streams read side by side until each is
// closed, then the child reaped; how it ended; and the strict decoding of its output.
#include "child_run.h"
#include "test_support.h"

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
    void decode_output_data();
    void decode_output();
};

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
