// The built program itself: how it starts without a display, and the private scratch
// directory it makes when it does start.
#include "test_support.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>

#include <sys/stat.h>

namespace {

// The program's scratch directories: QTemporaryDir fills in six characters.
QSet<QString> scratch_dirs() {
    static const QRegularExpression name(QStringLiteral("^ravo-[A-Za-z0-9]{6}$"));
    QSet<QString> found;
    for (const QString &entry : QDir(QStringLiteral("/tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (name.match(entry).hasMatch()) found.insert(QStringLiteral("/tmp/") + entry);
    return found;
}

QString binary() { return qEnvironmentVariable("RAVO_BINARY"); }

QProcessEnvironment environment_without_display() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    return env;
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void without_a_display_one_line_and_status_1();
    void makes_a_private_scratch_directory();
};

void TestStartup::initTestCase() {
    QVERIFY2(QFileInfo(binary()).isExecutable(), "RAVO_BINARY must name the built program");
}

void TestStartup::without_a_display_one_line_and_status_1() {
    const QSet<QString> before = scratch_dirs();
    QProcess ravo;
    ravo.setProcessEnvironment(environment_without_display());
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

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
