// The editor's text and its character count on texts long enough to be scanned in
// blocks: line breaks and surrogate pairs on every side of a block's edge, and the
// characters after the last whole block.
#include "code_editor.h"

#include <QtTest>

namespace {

const QString pair = QStringLiteral("\U0001F600");  // one code point, two UTF-16 units

QString ascii(qsizetype size) { return QString(size, u'a'); }

// size characters of a, with a line break at each of the positions.
QString with_breaks(qsizetype size, const QList<qsizetype> &positions) {
    QString text = ascii(size);
    for (const qsizetype p : positions) text[p] = u'\n';
    return text;
}

}  // namespace

class TestCodeEditorText : public QObject {
    Q_OBJECT
private slots:
    void counts_code_points_data();
    void counts_code_points();
    void text_is_as_set_data();
    void text_is_as_set();
};

void TestCodeEditorText::counts_code_points_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("count");
    QTest::newRow("empty") << QString() << qsizetype(0);
    for (const qsizetype size : {31, 32, 33, 64, 65, 1000})
        QTest::addRow("%lld plain characters", qlonglong(size)) << ascii(size) << size;
    QTest::newRow("a pair across the first block's edge")
        << ascii(31) + pair + ascii(31) << qsizetype(63);
    QTest::newRow("a pair at the end of a whole block") << ascii(30) + pair << qsizetype(31);
    QTest::newRow("a pair in the characters after the last block")
        << ascii(64) + pair << qsizetype(65);
    QString many;
    for (int i = 0; i < 100; ++i) many += pair + u'x';
    QTest::newRow("100 pairs among 100 characters") << many << qsizetype(200);
    QTest::newRow("a low surrogate alone is no character of its own")
        << ascii(40) + QChar(0xDC00) << qsizetype(40);
}

void TestCodeEditorText::counts_code_points() {
    QFETCH(QString, text);
    QFETCH(qsizetype, count);
    QCOMPARE(count_code_points(text), count);
}

void TestCodeEditorText::text_is_as_set_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("one long line") << ascii(100);
    QTest::newRow("line breaks on both sides of block edges")
        << with_breaks(130, {0, 30, 31, 32, 33, 63, 64, 65, 127, 128, 129});
    QTest::newRow("only line breaks") << QString(70, u'\n');
    QTest::newRow("a line separator stays one") << ascii(40) + QChar(QChar::LineSeparator) + ascii(40);
    QTest::newRow("pairs and line breaks") << (pair + u'\n').repeated(40);
}

void TestCodeEditorText::text_is_as_set() {
    QFETCH(QString, text);
    CodeEditor editor;
    editor.setPlainText(text);
    QCOMPARE(editor.text(), text);
}

QTEST_MAIN(TestCodeEditorText)
#include "test_code_editor_text.moc"
