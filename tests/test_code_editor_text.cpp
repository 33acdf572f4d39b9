// The editor's text and its character count on texts long enough to be scanned in
// blocks: line breaks and surrogate pairs on every side of a block's edge, and the
// characters after the last whole block. And the copy that follows the text by its
// changes alone: after any mix of edits it must be the text, exactly.
#include "code_editor.h"

#include <QTextCursor>
#include <QtTest>

#include <random>

using namespace Qt::StringLiterals;

namespace {

const QString pair = QStringLiteral("\U0001F600");  // one code point, two UTF-16 units

QString ascii(qsizetype size) { return QString(size, u'a'); }

// size characters of a, with a line break at each of the positions.
QString with_breaks(qsizetype size, const QList<qsizetype> &positions) {
    QString text = ascii(size);
    for (const qsizetype p : positions) text[p] = u'\n';
    return text;
}

// One edit of a script, at positions that split no surrogate pair:
//   +POS:TEXT  TEXT inserted at POS ("\n" a line break)   -POS:COUNT  COUNT characters
//   removed at POS   =TEXT  the whole text set   clear  the whole text removed
//   copy  the copy brought up to date, and compared with the text
void edit(CodeEditor &editor, QString &copy, const QString &step) {
    QTextCursor cursor(editor.document());
    const QString what = step.mid(1).section(u':', 1);
    const int position = step.mid(1).section(u':', 0, 0).toInt();
    if (step == u"copy") {
        editor.update_copy(copy);
        QCOMPARE(copy, editor.text());
    } else if (step == u"clear") {
        editor.clear();
    } else if (step.startsWith(u'=')) {
        editor.setPlainText(step.mid(1));
    } else if (step.startsWith(u'+')) {
        cursor.setPosition(position);
        cursor.insertText(what);
    } else if (step.startsWith(u'-')) {
        cursor.setPosition(position);
        cursor.setPosition(position + what.toInt(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        QFAIL(qPrintable("unknown step " + step));
    }
}

// A script of count random edits of texts made of letters, line breaks and no-break
// spaces, with a copy after about every third edit.
QStringList random_edits(unsigned seed, int count) {
    std::minstd_rand random(seed);
    const QString letters = QStringLiteral("ab\n\u00a0");
    const auto some_text = [&](int most) {
        QString text;
        for (int n = int(random() % (most + 1)); n > 0; --n) text += letters[random() % letters.size()];
        return text;
    };
    QStringList steps{u"="_s + some_text(40), u"copy"_s};
    qsizetype size = steps.first().size() - 1;
    for (int i = 0; i < count; ++i) {
        const qsizetype position = random() % (size + 1);
        switch (random() % 10) {
        case 0:
            steps << u"="_s + some_text(40);
            size = steps.last().size() - 1;
            break;
        case 1:
            steps << u"clear"_s;
            size = 0;
            break;
        case 2: case 3: case 4: case 5: {
            const QString text = some_text(6);
            steps << QStringLiteral("+%1:%2").arg(position).arg(text);
            size += text.size();
            break;
        }
        default: {
            const qsizetype removed = random() % (size - position + 1) % 8;
            steps << QStringLiteral("-%1:%2").arg(position).arg(removed);
            size -= removed;
        }
        }
        if (random() % 3 == 0) steps << u"copy"_s;
    }
    return steps << u"copy"_s;
}

}  // namespace

class TestCodeEditorText : public QObject {
    Q_OBJECT
private slots:
    void counts_code_points_data();
    void counts_code_points();
    void text_is_as_set_data();
    void text_is_as_set();
    void copy_follows_the_changes_data();
    void copy_follows_the_changes();
    void copy_changed_elsewhere_is_replaced_whole();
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

void TestCodeEditorText::copy_follows_the_changes_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("the first copy of the starting text") << QStringList{"=abc", "copy"};
    QTest::newRow("typing at the start, in the middle and at the end")
        << QStringList{"=abcd", "copy", "+0:x", "copy", "+3:y", "copy", "+6:z", "copy"};
    QTest::newRow("removing at the start, in the middle and at the end")
        << QStringList{"=abcdefg", "copy", "-0:1", "copy", "-2:2", "copy", "-2:1", "copy"};
    QTest::newRow("line breaks typed, and removed to join lines")
        << QStringList{"=ab\ncd", "copy", "+1:\n", "copy", "-2:1", "copy", "-2:2", "copy"};
    QTest::newRow("several changes between two copies")
        << QStringList{"=0123456789", "copy", "+9:x", "-0:2", "+4:\n\n", "-1:1", "copy"};
    QTest::newRow("everything removed and typed anew")
        << QStringList{"=abc\ndef", "copy", "-0:7", "copy", "+0:gh", "copy"};
    QTest::newRow("a clear, then typing")
        << QStringList{"=abc", "copy", "clear", "+0:d", "copy"};
    QTest::newRow("the whole text set between copies")
        << QStringList{"=abc", "copy", "+1:x", "=longer\ntext", "+0:y", "copy"};
    QTest::newRow("no change at all") << QStringList{"=abc", "copy", "copy"};
    QTest::newRow("a change undone before the copy")
        << QStringList{"=abc", "copy", "+1:x", "-1:1", "copy"};
    QTest::newRow("a surrogate pair typed and removed")
        << QStringList{"=ab", "copy", "+1:" + pair, "copy", "-1:2", "copy"};
    QTest::newRow("a line separator and a no-break space")
        << QStringList{"=ab", "copy", "+1:\u2028\u00a0", "copy"};
    for (unsigned seed = 1; seed <= 20; ++seed)
        QTest::addRow("random edits, seed %u", seed) << random_edits(seed, 200);
}

void TestCodeEditorText::copy_follows_the_changes() {
    QFETCH(QStringList, steps);
    CodeEditor editor;
    QString copy;
    for (const QString &step : steps) {
        edit(editor, copy, step);
        if (QTest::currentTestFailed()) QFAIL(qPrintable("after the steps up to " + step));
    }
}

void TestCodeEditorText::copy_changed_elsewhere_is_replaced_whole() {
    CodeEditor editor;
    editor.setPlainText(QStringLiteral("abc\ndef"));
    QString copy;
    editor.update_copy(copy);
    copy.clear();
    editor.update_copy(copy);
    QCOMPARE(copy, u"abc\ndef"_s);
    copy = QString(copy.size(), u'x');  // another string of the same size
    editor.update_copy(copy);
    QCOMPARE(copy, u"abc\ndef"_s);
    QString second;
    editor.update_copy(second);
    QCOMPARE(second, u"abc\ndef"_s);
}

QTEST_MAIN(TestCodeEditorText)
#include "test_code_editor_text.moc"
