// Compile and run through the window's own F5 handler, with the real gcc and real
// child processes; only the dialogs are scripted.
#include "build_run.h"
#include "code_editor.h"
#include "editor_window.h"
#include "test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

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
    void scratch_paths();
    void directory_at_executable_path_is_reported();
    void missing_gcc_shows_no_dialog();
    void output_that_is_not_text_shows_no_dialog();
    void executable_that_cannot_start_shows_no_dialog();
    void f5_twice_in_a_row();

private:
    QString tmp_file() const { return window_->state().tmp_file; }
    QString tmp_v() const { return scratch_executable_path(tmp_file()); }
    void run_text(const QString &text);

    std::unique_ptr<QTemporaryDir> scratch_dir_;
    std::unique_ptr<EditorWindow> window_;
    std::unique_ptr<ScriptedDialogs> script_;
};

void TestBuildRun::initTestCase() {
    forbid_core_files();
    quiet_offscreen_warnings();
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("gcc")).isEmpty(), "gcc is needed");
}

void TestBuildRun::init() {
    scratch_dir_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/ravo-test-XXXXXX"));
    QVERIFY(scratch_dir_->isValid());
    window_ = make_test_window(scratch_source_path(QStringLiteral("Linux"), {}, scratch_dir_->path()));
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    script_ = std::make_unique<ScriptedDialogs>();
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

    const QString hello = QStringLiteral(
        "#include <stdio.h>\nint main(void) {\n    puts(\"hello, world\");\n    return 0;\n}");
    QTest::newRow("hello world") << hello << "information|RAVO-run|hello, world\n" << true << "";
    QTest::newRow("empty output still shows the dialog")
        << "int main(void) { return 0; }" << "information|RAVO-run|" << true << "";
    QTest::newRow("stdout and exit 1, nothing on stderr")
        << "#include <stdio.h>\nint main(void) { printf(\"lost\\n\"); return 1; }"
        << "error|Error|Error info:\n" << true << "";
    QTest::newRow("stderr and exit 3")
        << "#include <stdio.h>\nint main(void) { printf(\"lost\"); fputs(\"went wrong\\n\", stderr); "
           "return 3; }"
        << "error|Error|Error info:\nwent wrong\n" << true << "";
    QTest::newRow("stderr and exit 0 shows stdout only")
        << "#include <stdio.h>\nint main(void) { fputs(\"warn\", stderr); printf(\"ok\"); return 0; }"
        << "information|RAVO-run|ok" << true << "";
    QTest::newRow("abort")
        << "#include <stdlib.h>\nint main(void) { abort(); }" << "error|Error|Error info:\n" << true
        << "";
    QTest::newRow("null write")
        << "int main(void) { *(volatile int *)0 = 1; return 0; }" << "error|Error|Error info:\n"
        << true << "";
    QTest::newRow("crash after writing stderr")
        << "#include <stdio.h>\n#include <stdlib.h>\nint main(void) { fputs(\"dying\\n\", stderr); "
           "abort(); }"
        << "error|Error|Error info:\ndying\n" << true << "";
    QTest::newRow("syntax error names the scratch file")
        << "int main(void) { return 0 }" << "error|Error|Error info:\n" << false << "%1:1:";
    QTest::newRow("placeholder with blanks around it")
        << " \n\t Click I to edit. \u3000\n" << "error|Error|No code to compile!" << true << "";
    QTest::newRow("placeholder alone") << "Click I to edit." << "error|Error|No code to compile!"
                                       << true << "";
    QTest::newRow("blanks and line breaks only")
        << " \n\n\t \v\f \u00a0\u2028\u001f" << "error|Error|No code to compile!" << true << "";
    QTest::newRow("empty text") << "" << "error|Error|No code to compile!" << true << "";
    // "int main(void) { return " is 24 characters: the undeclared y stands in column 25 of
    // line 1 only when neither the blank lines nor the indentation were written.
    QTest::newRow("leading blank lines and indentation are not written")
        << "\n\n   \n\t  int main(void) { return y; }\n\n" << "error|Error|Error info:\n" << false
        << "%1:1:25: error";
    QTest::newRow("no-break space in a string literal reaches gcc as UTF-8")
        << "#include <stdio.h>\nint main(void) { printf(\"a\u00a0b\"); return 0; }"
        << "information|RAVO-run|a\u00a0b" << true << "";
    QTest::newRow("placeholder inside a longer text is compiled")
        << "// Click I to edit.\nint main(void) { return 0; }" << "information|RAVO-run|" << true
        << "";
}

void TestBuildRun::outcome() {
    QFETCH(QString, text);
    QFETCH(QString, dialog);
    QFETCH(bool, exact);
    QFETCH(QString, contains);

    run_text(text);

    QCOMPARE(script_->shown.size(), 1);
    const QString shown = script_->shown.first();
    if (exact) {
        QCOMPARE(shown, dialog);
    } else {
        QVERIFY2(shown.startsWith(dialog), qPrintable(shown));
        QVERIFY2(shown.contains(contains.arg(tmp_file())), qPrintable(shown));
    }
    QVERIFY(!QFileInfo::exists(tmp_file()));
    QVERIFY(!QFileInfo::exists(tmp_v()));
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

void TestBuildRun::directory_at_executable_path_is_reported() {
    QFile source(tmp_file());
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.close();
    QVERIFY(QDir().mkdir(tmp_v()));

    const std::optional<QString> report = remove_scratch_files(tmp_file());

    QVERIFY(report.has_value());
    QVERIFY2(report->endsWith(u'\n'), qPrintable(*report));
    QVERIFY2(report->contains(tmp_v()), qPrintable(*report));
    QVERIFY2(report->count(u'\n') >= 3, qPrintable(*report));
    QVERIFY(!QFileInfo::exists(tmp_file()));  // the source went first
    QVERIFY(QFileInfo(tmp_v()).isDir());

    // Through the handler: the outcome's dialog, then the cleanup's own.
    run_text(QStringLiteral("int main(void) { return 0 }"));
    QCOMPARE(script_->shown.size(), 2);
    QVERIFY(script_->shown[1].startsWith(u"error|Error|Error info:\n"));
    QVERIFY(script_->shown[1].contains(tmp_v()));
    QVERIFY(script_->shown[1].endsWith(u'\n'));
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

QTEST_MAIN(TestBuildRun)
#include "test_build_run.moc"
