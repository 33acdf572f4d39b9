// The built program itself: how it starts without a display, and the private scratch
// directory it makes when it does start; the system's name that its titles show.
#include "startup.h"
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <sys/stat.h>
#include <sys/utsname.h>

namespace {

QString binary() { return qEnvironmentVariable("RAVO_BINARY"); }

QProcessEnvironment environment_without_display() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    // Qt 6.5 and later warn about a locale that is not UTF-8, and that warning passes
    // through; the environment rows start without a display in other locales.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void without_a_display_one_line_and_status_1();
    void makes_a_private_scratch_directory();
    void shown_system_name_data();
    void shown_system_name();
    void system_name_is_the_kernels_shown();
};

void TestStartup::initTestCase() {
    QVERIFY2(QFileInfo(binary()).isExecutable(), "RAVO_BINARY must name the built program");
}

void TestStartup::without_a_display_one_line_and_status_1() {
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());
    const QSet<QString> before = scratch_dirs();
    QProcess ravo;
    ravo.setProcessEnvironment(environment_without_display());
    ravo.setWorkingDirectory(cwd.path());
    ravo.start(binary(), {});
    QVERIFY(ravo.waitForStarted());
    QVERIFY(ravo.waitForFinished(60000));

    const QByteArray err = ravo.readAllStandardError();
    QCOMPARE(ravo.exitStatus(), QProcess::NormalExit);  // not ended by a signal: no core dump
    QCOMPARE(ravo.exitCode(), 1);
    QCOMPARE(err.count('\n'), 1);
    QVERIFY2(err.endsWith('\n') && err.size() > 1, err.constData());
    QCOMPARE(ravo.readAllStandardOutput(), QByteArray());
    QCOMPARE(scratch_dirs() - before, QSet<QString>());
    QCOMPARE(QDir(cwd.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());  // no core file
}

// The scratch directory appears under /tmp itself, whatever TMPDIR says, with a fresh
// name that only the owner may read, write or enter. Its removal at the end is seen
// where the window is closed for real, under an X server.
void TestStartup::makes_a_private_scratch_directory() {
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QSet<QString> before = scratch_dirs();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), elsewhere.path());
    QProcess ravo;
    ravo.setProcessEnvironment(env);
    ravo.start(binary(), {});
    QVERIFY(ravo.waitForStarted());
    // SIGTERM ends it, and its clean-up removes the directory; should that fail, an empty
    // directory that is surely its own is removed here. (Other copies of the program may
    // start meanwhile on a shared machine.)
    QSet<QString> made;
    auto stop = qScopeGuard([&] {
        ravo.terminate();
        ravo.waitForFinished(60000);
        if (made.size() == 1) QDir().rmdir(*made.begin());
    });

    QTRY_VERIFY_WITH_TIMEOUT(!(made = scratch_dirs() - before).isEmpty(), 60000);
    QCOMPARE(ravo.state(), QProcess::Running);
    for (const QString &dir : made) {
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(dir).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        QCOMPARE(info.st_uid, ::getuid());
    }
    const QStringList in_tmpdir =
        QDir(elsewhere.path()).entryList({QStringLiteral("ravo*")}, QDir::AllEntries | QDir::Hidden);
    QCOMPARE(in_tmpdir, QStringList());
}

void TestStartup::shown_system_name_data() {
    QTest::addColumn<QString>("sysname");
    QTest::addColumn<QString>("shown");
    QTest::newRow("Darwin") << "Darwin" << "MacOS";
    QTest::newRow("Linux") << "Linux" << "Linux";
    QTest::newRow("Windows") << "Windows" << "Windows";
    QTest::newRow("FreeBSD") << "FreeBSD" << "FreeBSD";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("lower-case darwin") << "darwin" << "darwin";
    QTest::newRow("Darwin with a blank after it") << "Darwin " << "Darwin ";
    QTest::newRow("MacOS itself") << "MacOS" << "MacOS";
}

void TestStartup::shown_system_name() {
    QFETCH(QString, sysname);
    QFETCH(QString, shown);
    QCOMPARE(::shown_system_name(sysname), shown);
}

void TestStartup::system_name_is_the_kernels_shown() {
    struct utsname names;
    QCOMPARE(::uname(&names), 0);
    QCOMPARE(system_name(), ::shown_system_name(QString::fromLocal8Bit(names.sysname)));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
