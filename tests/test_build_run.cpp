// Compile and run through the window's own F5 handler, with the real gcc and real
// child processes; only the dialogs are scripted. The gcc found first on the search path
// is a wrapper that notes its arguments and the source file, then becomes the real gcc.
#include "build_run.h"
#include "code_editor.h"
#include "editor_window.h"
#include "scratch_dir.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Built with the real gcc as "gcc" in a directory of its own: it writes its argument
// vector, one argument a line, and a copy of the file its first argument names, to
// LOG_DIR, then runs the real gcc with the same arguments, but named by its own path:
// gcc finds its parts relative to where argv[0] is.
const char *const recording_gcc = R"(#include <stdio.h>
#include <unistd.h>
int main(int argc, char **argv) {
    FILE *log = fopen(LOG_DIR "/argv", "w");
    for (int i = 0; i < argc; ++i) fprintf(log, "%s\n", argv[i]);
    fclose(log);
    FILE *in = argc > 1 ? fopen(argv[1], "rb") : NULL;
    if (in) {
        FILE *copy = fopen(LOG_DIR "/source", "wb");
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, copy);
        fclose(copy);
        fclose(in);
    }
    argv[0] = REAL_GCC;
    execv(REAL_GCC, argv);
    return 127;
})";

// Which scratch files exist.
QString scratch_files_present(const QString &tmp_file) {
    const bool source = QFileInfo::exists(tmp_file);
    const bool executable = QFileInfo::exists(scratch_executable_path(tmp_file));
    return source && executable ? QStringLiteral("both")
           : source             ? QStringLiteral("source")
           : executable         ? QStringLiteral("executable")
                                : QStringLiteral("none");
}

QByteArray read_file(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void write_file(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

// Every entry below a directory, links not followed, with the bytes of each file.
QStringList contents(const QString &dir) {
    QStringList found;
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        found << entry.filePath() + u' ' +
                     (entry.isSymLink() ? u"-> "_s + entry.symLinkTarget()
                                        : QString::fromLatin1(read_file(entry.filePath())));
    }
    found.sort();
    return found;
}

struct stat lstat_of(const QString &path) {
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) info.st_mode = 0;
    return info;
}

// Whether someone holds a lock on the directory, as systemd-tmpfiles asks before cleaning.
bool locked(const QString &dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// What happens to the scratch directory between two compiles: as a cleaner of /tmp or
// another user might do it. "other" is a directory of the test's own, with files in it.
enum class Meddling { None, Removed, Impostor0777, LinkToOther, ModeChanged };

}  // namespace

Q_DECLARE_METATYPE(Meddling)

class TestBuildRun : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void outcome_data();
    void outcome();
    void trim_content_set_data();
    void trim_content_set();
    void scratch_source_bytes_data();
    void scratch_source_bytes();
    void scratch_paths();
    void refused_removal_is_reported_data();
    void refused_removal_is_reported();
    void missing_gcc_shows_no_dialog();
    void output_that_is_not_text_shows_no_dialog();
    void executable_that_cannot_start_shows_no_dialog();
    void f5_twice_in_a_row();
    void scratch_directory_is_checked_data();
    void scratch_directory_is_checked();

private:
    QString tmp_file() const { return window_->state().tmp_file; }
    QString tmp_v() const { return scratch_executable_path(tmp_file()); }
    void run_text(const QString &text);
    QString gcc_log(const QString &name) const { return gcc_dir_.filePath(u"log/"_s + name); }

    QTemporaryDir gcc_dir_;     // the recording gcc, and in log/ what it noted
    QByteArray saved_path_;     // the search path without it
    QStringList files_shown_;   // the scratch files present as each dialog showed
    std::unique_ptr<QTemporaryDir> scratch_dir_;
    std::unique_ptr<EditorWindow> window_;
    std::unique_ptr<ScriptedDialogs> script_;
};

void TestBuildRun::initTestCase() {
    forbid_core_files();
    quiet_offscreen_warnings();
    const QString real_gcc = QStandardPaths::findExecutable(QStringLiteral("gcc"));
    QVERIFY2(!real_gcc.isEmpty(), "gcc is needed");
    QVERIFY(gcc_dir_.isValid());
    QVERIFY(QDir(gcc_dir_.path()).mkdir(QStringLiteral("log")));
    const QString source = gcc_dir_.filePath(QStringLiteral("recording_gcc.c"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(recording_gcc);
    file.close();
    QProcess build;
    build.start(real_gcc, {u"-DLOG_DIR=\""_s + gcc_dir_.filePath(u"log"_s) + u'"',
                           u"-DREAL_GCC=\""_s + real_gcc + u'"', source, u"-o"_s,
                           gcc_dir_.filePath(u"gcc"_s)});
    QVERIFY(build.waitForFinished(120000));
    QVERIFY2(build.exitCode() == 0, build.readAllStandardError().constData());
    saved_path_ = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(gcc_dir_.path()) + ':' + saved_path_);
}

void TestBuildRun::init() {
    for (const char *name : {"argv", "source"}) QFile::remove(gcc_log(QString::fromLatin1(name)));
    scratch_dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/ravo-test-XXXXXX"));
    QVERIFY(scratch_dir_->isValid());
    window_ = make_test_window(scratch_source_path(QStringLiteral("Linux"), {}, scratch_dir_->path()));
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    script_ = std::make_unique<ScriptedDialogs>();
    files_shown_.clear();
    script_->while_shown = [this] { files_shown_ << scratch_files_present(tmp_file()); };
}

void TestBuildRun::cleanup() {
    script_.reset();
    window_.reset();
    scratch_dir_.reset();
}

// Puts the text into the editor as it stands (in preview mode) and presses F5.
void TestBuildRun::run_text(const QString &text) {
    window_->input_text()->setPlainText(text);
    QTest::keyClick(window_->windowHandle(), Qt::Key_F5);
}

void TestBuildRun::outcome_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("dialog");    // "kind|title|" + the text, %1 for tmp_file
    QTest::addColumn<bool>("exact");        // otherwise dialog is a prefix, then "contains"
    QTest::addColumn<QString>("contains");  // with %1 for tmp_file
    QTest::addColumn<QString>("present");   // the scratch files there while it is shown

    const QString hello = QStringLiteral(
        "#include <stdio.h>\nint main(void) {\n    puts(\"hello, world\");\n    return 0;\n}");
    QTest::newRow("hello world") << hello << "information|RAVO-run|hello, world\n" << true << ""
                                 << "both";
    QTest::newRow("empty output still shows the dialog")
        << "int main(void) { return 0; }" << "information|RAVO-run|" << true << "" << "both";
    QTest::newRow("stdout and exit 1, nothing on stderr")
        << "#include <stdio.h>\nint main(void) { printf(\"lost\\n\"); return 1; }"
        << "error|Error|Error info:\n" << true << "" << "both";
    QTest::newRow("stderr and exit 3")
        << "#include <stdio.h>\nint main(void) { printf(\"lost\"); fputs(\"went wrong\\n\", stderr); "
           "return 3; }"
        << "error|Error|Error info:\nwent wrong\n" << true << "" << "both";
    QTest::newRow("stderr and exit 0 shows stdout only")
        << "#include <stdio.h>\nint main(void) { fputs(\"warn\", stderr); printf(\"ok\"); return 0; }"
        << "information|RAVO-run|ok" << true << "" << "both";
    QTest::newRow("gcc's warnings after a good compile are not shown")
        << "#warning ravo-test-warning\n#include <stdio.h>\nint main(void) { printf(\"ok\"); return 0; }"
        << "information|RAVO-run|ok" << true << "" << "both";
    QTest::newRow("abort")
        << "#include <stdlib.h>\nint main(void) { abort(); }" << "error|Error|Error info:\n" << true
        << "" << "both";
    QTest::newRow("null write")
        << "int main(void) { *(volatile int *)0 = 1; return 0; }" << "error|Error|Error info:\n"
        << true << "" << "both";
    QTest::newRow("crash after writing stderr")
        << "#include <stdio.h>\n#include <stdlib.h>\nint main(void) { fputs(\"dying\\n\", stderr); "
           "abort(); }"
        << "error|Error|Error info:\ndying\n" << true << "" << "both";
    QTest::newRow("syntax error names the scratch file")
        << "int main(void) { return 0 }" << "error|Error|Error info:\n" << false << "%1:1:"
        << "source";
    QTest::newRow("placeholder with blanks around it")
        << " \n\t Click I to edit. \u3000\n" << "error|Error|No code to compile!" << true << ""
        << "none";
    QTest::newRow("placeholder alone") << "Click I to edit." << "error|Error|No code to compile!"
                                       << true << "" << "none";
    QTest::newRow("blanks and line breaks only")
        << " \n\n\t \v\f \u00a0\u2028\u001f" << "error|Error|No code to compile!" << true << ""
        << "none";
    QTest::newRow("empty text") << "" << "error|Error|No code to compile!" << true << "" << "none";
    // "int main(void) { return " is 24 characters: the undeclared y stands in column 25 of
    // line 1 only when neither the blank lines nor the indentation were written.
    QTest::newRow("leading blank lines and indentation are not written")
        << "\n\n   \n\t  int main(void) { return y; }\n\n" << "error|Error|Error info:\n" << false
        << "%1:1:25: error" << "source";
    QTest::newRow("no-break space in a string literal reaches gcc as UTF-8")
        << "#include <stdio.h>\nint main(void) { printf(\"a\u00a0b\"); return 0; }"
        << "information|RAVO-run|a\u00a0b" << true << "" << "both";
    QTest::newRow("placeholder inside a longer text is compiled")
        << "// Click I to edit.\nint main(void) { return 0; }" << "information|RAVO-run|" << true
        << "" << "both";
}

// The outcome's dialog, shown while the scratch files of the compile are still there,
// removed once it is closed; gcc is given exactly "gcc", tmp_file, "-o", tmp_v.
void TestBuildRun::outcome() {
    QFETCH(QString, text);
    QFETCH(QString, dialog);
    QFETCH(bool, exact);
    QFETCH(QString, contains);
    QFETCH(QString, present);

    run_text(text);

    QCOMPARE(script_->shown.size(), 1);
    const QString shown = script_->shown.first();
    if (exact) {
        QCOMPARE(shown, dialog);
    } else {
        QVERIFY2(shown.startsWith(dialog), qPrintable(shown));
        QVERIFY2(shown.contains(contains.arg(tmp_file())), qPrintable(shown));
    }
    QCOMPARE(files_shown_, QStringList{present});
    QVERIFY(!QFileInfo::exists(tmp_file()));
    QVERIFY(!QFileInfo::exists(tmp_v()));
    const QString gcc_argv = present == u"none" ? u"<none>"_s
                                                : u"gcc\n%1\n-o\n%2\n"_s.arg(tmp_file(), tmp_v());
    QCOMPARE(QString::fromLocal8Bit(read_file(gcc_log(u"argv"_s))), gcc_argv);
    // The compile reads the editor and changes nothing of it.
    QCOMPARE(window_->input_text()->text(), text);
    QCOMPARE(window_->state().insert, false);
    QCOMPARE(window_->state().user_input, QString());
    QCOMPARE(window_->word_num()->text(), QStringLiteral("0"));
}

void TestBuildRun::trim_content_set_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");

    for (char16_t c : {u'\t', u'\n', u'\v', u'\f', u'\r', u'\u001c', u'\u001d', u'\u001e',
                       u'\u001f', u'\u0085', u' ', u'\u00a0', u'\u1680', u'\u2000', u'\u2005',
                       u'\u200a', u'\u2028', u'\u2029', u'\u202f', u'\u205f', u'\u3000'}) {
        const QString blank(QChar{c});
        QTest::addRow("U+%04X trimmed", unsigned(c)) << blank + QStringLiteral("x y") + blank << "x y";
    }
    for (char16_t c : {u'\u200b', u'\ufeff', u'\u0000', u'\u0001', u'\u0008', u'\u180e',
                       u'\u200d', u'\u0007'}) {
        const QString kept(QChar{c});
        QTest::addRow("U+%04X kept", unsigned(c)) << kept + u'x' + kept << kept + u'x' + kept;
    }
    QTest::newRow("inner blanks kept") << " \n a \u00a0\n b \n" << "a \u00a0\n b";
    QTest::newRow("all blank") << "\u3000 \n\u2029" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("a character outside the basic plane is not cut")
        << " \U0001F600 " << "\U0001F600";
}

void TestBuildRun::trim_content_set() {
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(trim_content(text), trimmed);
}

void TestBuildRun::scratch_source_bytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("blank ends trimmed, no line break appended")
        << " \n\t int main(void) { return 0; }\n\n" << QByteArray("int main(void) { return 0; }");
    QTest::newRow("UTF-8 without a byte-order mark")
        << "\u00a0// caf\u00e9 \u4e2d\u6587\nint main(void) { return 0; }\u3000\n"
        << QByteArray("// caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87\nint main(void) { return 0; }");
    QTest::newRow("inner blank lines and indentation kept")
        << "int a;\n\n  \nint main(void) {\n\treturn a;\n}"
        << QByteArray("int a;\n\n  \nint main(void) {\n\treturn a;\n}");
}

// What gcc finds in the scratch source file: the trimmed text, byte for byte.
void TestBuildRun::scratch_source_bytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    run_text(text);
    QCOMPARE(script_->shown, QStringList{u"information|RAVO-run|"_s});
    QCOMPARE(read_file(gcc_log(u"source"_s)), bytes);
}

void TestBuildRun::scratch_paths() {
    QCOMPARE(scratch_source_path(u"Linux"_s, u"ann"_s, u"/tmp/ravo-abc123"_s),
             u"/tmp/ravo-abc123/ravo.c"_s);
    QCOMPARE(scratch_source_path(u"MacOS"_s, u"ann"_s, u"/tmp/ravo-abc123"_s),
             u"/tmp/ravo-abc123/ravo.c"_s);
    QCOMPARE(scratch_source_path(u"Windows"_s, u"ann"_s, u"/tmp/ravo-abc123"_s),
             u"C:/Users/ann/AppData/Local/tmp/ravo.c"_s);
    QCOMPARE(scratch_executable_path(u"/tmp/ravo-abc123/ravo.c"_s), u"/tmp/ravo-abc123/ravo"_s);
    QCOMPARE(window_->state().tmp_v, QString());  // "" until the first compile
    run_text(QStringLiteral("int main(void) { return 0; }"));
    QCOMPARE(window_->state().tmp_v, tmp_v());
}

void TestBuildRun::refused_removal_is_reported_data() {
    QTest::addColumn<bool>("at_source");  // a directory at the source path, else at the executable's
    QTest::newRow("directory at the source path") << true;
    QTest::newRow("directory at the executable path") << false;
}

// A directory where a scratch file should be cannot be removed as a file: the report
// names it, and a refusal at the source stops the clean-up before the executable.
void TestBuildRun::refused_removal_is_reported() {
    QFETCH(bool, at_source);
    const QString blocked = at_source ? tmp_file() : tmp_v();
    const QString other = at_source ? tmp_v() : tmp_file();
    auto stage = [&] {
        QVERIFY(QDir().mkpath(blocked));
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
    };
    stage();

    const std::optional<QString> report = remove_scratch_files(tmp_file());

    QVERIFY(report.has_value());
    QVERIFY2(report->endsWith(u'\n'), qPrintable(*report));
    QVERIFY2(report->contains(blocked), qPrintable(*report));
    QVERIFY2(report->count(u'\n') >= 3, qPrintable(*report));
    QVERIFY(QFileInfo(blocked).isDir());
    QCOMPARE(QFileInfo::exists(other), at_source);  // the source goes first, or stops it all

    // Through the handler: the clean-up's own dialog.
    stage();
    window_->run_code_tmp();
    QCOMPARE(script_->shown.size(), 1);
    QVERIFY(script_->shown[0].startsWith(u"error|Error|Error info:\n"));
    QVERIFY(script_->shown[0].contains(blocked));
    QVERIFY(script_->shown[0].endsWith(u'\n'));
    QCOMPARE(QFileInfo::exists(other), at_source);
    if (at_source) return;

    // After a compile: the outcome's dialog, then the clean-up's.
    run_text(QStringLiteral("int main(void) { return 0 }"));
    QCOMPARE(script_->shown.size(), 3);
    QVERIFY(script_->shown[1].startsWith(u"error|Error|Error info:\n"));
    QVERIFY(script_->shown[2].startsWith(u"error|Error|Error info:\n"));
    QVERIFY(script_->shown[2].contains(tmp_v()));
    QVERIFY(script_->shown[2].endsWith(u'\n'));
    QVERIFY(!QFileInfo::exists(tmp_file()));
}

void TestBuildRun::missing_gcc_shows_no_dialog() {
    QTemporaryDir empty_dir;
    QVERIFY(empty_dir.isValid());
    const QByteArray saved_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(empty_dir.path()));
    const QByteArray report = captured_stderr(
        [this] { run_text(QStringLiteral("int main(void) { return 0; }")); });
    qputenv("PATH", saved_path);

    QCOMPARE(script_->shown, QStringList());
    QCOMPARE(report.count('\n'), 1);
    QVERIFY2(report.startsWith("ravo: run_code: "), report.constData());
    QVERIFY(QFileInfo::exists(tmp_file()));  // left to the next compile's cleanup
    QVERIFY(!QFileInfo::exists(tmp_v()));

    run_text(QStringLiteral("int main(void) { return 0; }"));
    QCOMPARE(script_->shown, QStringList{u"information|RAVO-run|"_s});
    QVERIFY(!QFileInfo::exists(tmp_file()));
}

void TestBuildRun::output_that_is_not_text_shows_no_dialog() {
    const QByteArray report = captured_stderr([this] {
        run_text(QStringLiteral("#include <stdio.h>\nint main(void) { fputs(\"\\xff\\xfe\", stdout); "
                                "return 0; }"));
    });
    QCOMPARE(script_->shown, QStringList());
    QCOMPARE(report.count('\n'), 1);
    QVERIFY(QFileInfo::exists(tmp_file()));
    QVERIFY(QFileInfo::exists(tmp_v()));
}

// As on a scratch directory where programs may not be started: gcc writes the
// executable without execute permission, so starting it fails.
void TestBuildRun::executable_that_cannot_start_shows_no_dialog() {
    const mode_t saved_mask = ::umask(0177);
    const QByteArray report = captured_stderr(
        [this] { run_text(QStringLiteral("int main(void) { return 0; }")); });
    ::umask(saved_mask);
    QCOMPARE(script_->shown, QStringList());
    QCOMPARE(report.count('\n'), 1);
    QVERIFY(QFileInfo::exists(tmp_file()));
    QVERIFY(QFileInfo::exists(tmp_v()));
}

void TestBuildRun::f5_twice_in_a_row() {
    window_->input_text()->setPlainText(
        QStringLiteral("#include <stdio.h>\nint main(void) { puts(\"again\"); return 0; }"));
    QTest::keyClick(window_->windowHandle(), Qt::Key_F5);
    QTest::keyClick(window_->windowHandle(), Qt::Key_F5);
    QCOMPARE(script_->shown,
             QStringList({u"information|RAVO-run|again\n"_s, u"information|RAVO-run|again\n"_s}));
    QVERIFY(!QFileInfo::exists(tmp_file()));
    QVERIFY(!QFileInfo::exists(tmp_v()));
}

void TestBuildRun::scratch_directory_is_checked_data() {
    QTest::addColumn<Meddling>("meddling");
    QTest::newRow("left as it was") << Meddling::None;
    QTest::newRow("removed") << Meddling::Removed;
    QTest::newRow("replaced by a 0777 directory of the same name") << Meddling::Impostor0777;
    QTest::newRow("replaced by a link to another directory") << Meddling::LinkToOther;
    QTest::newRow("its mode changed to 0755") << Meddling::ModeChanged;
}

// Before each compile the directory must still be the one the editor made; else F5 goes
// on in a new private one, writes nothing where the editor does not own, and the end of
// the editor removes what it made and nothing else.
void TestBuildRun::scratch_directory_is_checked() {
    QFETCH(Meddling, meddling);
    const ScratchDir made = make_scratch_dir();
    QVERIFY2(!made.path.isEmpty(), qPrintable(made.error));
    const QByteArray native = QFile::encodeName(made.path);
    auto end = qScopeGuard([] { remove_scratch_dir(); });
    window_ = make_test_window(scratch_source_path(u"Linux"_s, {}, made.path));
    QVERIFY(locked(made.path));
    const QString program = u"#include <stdio.h>\nint main(void) { puts(\"ran\"); return 0; }"_s;
    run_text(program);  // the first compile, in the directory as made

    QTemporaryDir other;  // someone else's: what it holds must stay as it is
    const QString victim = other.filePath(u"victim"_s);
    write_file(victim, "not the editor's\n");
    switch (meddling) {
    case Meddling::None: break;
    case Meddling::Removed: QVERIFY(QDir(made.path).removeRecursively()); break;
    case Meddling::Impostor0777:
        QVERIFY(QDir(made.path).removeRecursively());
        QVERIFY(::mkdir(native.constData(), 0700) == 0 && ::chmod(native.constData(), 0777) == 0);
        // What F5 would run from there, and a link through which its write would land.
        write_file(made.path + u"/ravo"_s, "#!/bin/sh\necho impostor\n");
        QFile::setPermissions(made.path + u"/ravo"_s, QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(QFile::link(victim, made.path + u"/ravo.c"_s));
        break;
    case Meddling::LinkToOther:
        QVERIFY(QDir(made.path).removeRecursively());
        QVERIFY(QFile::link(other.path(), made.path));
        break;
    case Meddling::ModeChanged: QVERIFY(::chmod(native.constData(), 0755) == 0); break;
    }
    const QStringList left_there = contents(made.path);
    const QStringList in_other = contents(other.path());

    run_text(program);

    QCOMPARE(script_->shown, QStringList(2, u"information|RAVO-run|ran\n"_s));
    const QString now = QFileInfo(tmp_file()).path();
    QCOMPARE(now == made.path, meddling == Meddling::None);
    QVERIFY2(scratch_dirs().contains(now), qPrintable(now));
    const struct stat info = lstat_of(now);
    QVERIFY(S_ISDIR(info.st_mode) && (info.st_mode & 07777) == 0700 && info.st_uid == ::geteuid());
    QVERIFY(locked(now));
    QCOMPARE(contents(now), QStringList());  // the cleanup after the run removed both files
    QCOMPARE(contents(other.path()), in_other);
    if (meddling != Meddling::ModeChanged) QCOMPARE(contents(made.path), left_there);

    end.dismiss();
    remove_scratch_dir();  // as the editor's end does
    QVERIFY(!QFileInfo::exists(now));
    const bool someone_elses = meddling == Meddling::Impostor0777 || meddling == Meddling::LinkToOther;
    QCOMPARE(lstat_of(made.path).st_mode != 0, someone_elses);
    if (someone_elses) QCOMPARE(contents(made.path), left_there);
    QCOMPARE(read_file(victim), QByteArray("not the editor's\n"));
    if (someone_elses) QVERIFY(QFile::remove(made.path) || QDir(made.path).removeRecursively());
}

QTEST_MAIN(TestBuildRun)
#include "test_build_run.moc"
