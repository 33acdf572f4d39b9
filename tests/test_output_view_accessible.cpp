// The long-output view as a screen reader reads it: through Qt's accessibility, on the
// real widget, as the platform's bridge (AT-SPI on Linux) asks its questions.
#include "output_view.h"
#include "test_support.h"

#include <QAccessible>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The last line has no line break; the emoji takes two UTF-16 units, 10 and 11.
const QString sample = u"ab cd.\nEf \U0001F600g. h\nlast"_s;
// Stands for "no such item". It is kept apart from an item that exists but is empty, which ask()
// reports with its offset, as in " at 3" for the empty line after a final line break.
const QString none = u"<none>"_s;

// Null when the view has no accessible interface, or one without text, so callers check before
// using it. Qt's accessibility cache owns the interface: don't delete it, and don't use it after
// the view is gone.
QAccessibleTextInterface *text_of(OutputView &view) {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    return accessible ? accessible->textInterface() : nullptr;
}

// What the interface answered: the item's text at its start, or none.
QString ask(QAccessibleTextInterface *text, const QString &question, int boundary, int offset) {
    // The test table carries the boundary as a plain int, so it is turned back into Qt's enum
    // here.
    const auto type = QAccessible::TextBoundaryType(boundary);
    // Starting at -2 shows up an interface that leaves the offsets alone: an empty item would then
    // read " at -2" and match neither none nor a real place.
    int start = -2, end = -2;
    // Whatever is neither "at" nor "before" is asked as "after", so the question column must hold
    // one of those three words.
    const QString item = question == u"at" ? text->textAtOffset(offset, type, &start, &end)
                         : question == u"before" ? text->textBeforeOffset(offset, type, &start, &end)
                                                 : text->textAfterOffset(offset, type, &start, &end);
    // None needs both offsets at -1 as well as an empty text. An empty line at 3 has start and end
    // 3 and goes on to the last return.
    if (start == -1 && end == -1 && item.isEmpty()) return none;
    // The range must be as long as the text in UTF-16 units. If it isn't, the answer spells out
    // both ends, which no expected answer does, so the row fails with the wrong range in its
    // message.
    if (end - start != item.size()) return u"%1 at [%2, %3)"_s.arg(item).arg(start).arg(end);
    return u"%1 at %2"_s.arg(item).arg(start);
}

}  // namespace

// Qt Test runs the private slots in order, with initTestCase() first. items() runs once for each
// row that items_data() adds, and a new view is built each time, so no caret or selection carries
// over between rows.
class TestOutputViewAccessible : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quiet_offscreen_warnings(); }
    void read_only_text();
    void items_data();
    void items();
    void selection_and_caret();
    void characters_on_the_screen();
};

void TestOutputViewAccessible::read_only_text() {
    OutputView view(sample);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(accessible);
    // The role stays that of an editable text; the readOnly state is what tells a screen reader
    // that it can't be changed.
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->state().multiLine);
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), sample.size());
    QCOMPARE(text->text(0, text->characterCount()), sample);
    QCOMPARE(text->text(3, 5), u"cd"_s);
    // Ranges are clipped to the text: 19 to 99 stops at 21, the text's size, and -5 to 2 starts at
    // 0. A range that runs backwards, 5 to 3, gives an empty string.
    QCOMPARE(text->text(19, 99), u"st"_s);
    QCOMPARE(text->text(-5, 2), u"ab"_s);
    QCOMPARE(text->text(5, 3), QString());

    // The whole text past a NUL, each NUL as its symbol, every offset where it was.
    OutputView nul_view(u"before\0after\x07\n"_s);
    // The _s literal keeps its full length past the NUL: 6 + 1 + 5 + 1 + 1 = 14 units. The symbol
    // is one unit too, so the offsets after it don't shift, and the \x07 comes back unchanged.
    QAccessibleTextInterface *nul_text = text_of(nul_view);
    QCOMPARE(nul_text->characterCount(), 14);
    QCOMPARE(nul_text->text(0, 14), u"before\u2400after\x07\n"_s);
}

void TestOutputViewAccessible::items_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("question");  // at, before or after
    QTest::addColumn<int>("boundary");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("answer");
    const int character = QAccessible::CharBoundary, word = QAccessible::WordBoundary,
              sentence = QAccessible::SentenceBoundary, line = QAccessible::LineBoundary,
              paragraph = QAccessible::ParagraphBoundary, whole = QAccessible::NoBoundary;
    // Cast to int because QTestData checks a value's type against its column, and size() gives a
    // qsizetype.
    const int end = int(sample.size());
    const QString emoji = u"\U0001F600"_s;
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    row("character at 0") << sample << u"at"_s << character << 0 << u"a at 0"_s;
    row("character at the end: none") << sample << u"at"_s << character << end << none;
    // Offsets 10 and 11 are the two halves of one character, so it is given whole, starting at 10.
    // Going back from 12 has to step over both halves, not just to 11.
    row("character at a pair's second half") << sample << u"at"_s << character << 11 << emoji + u" at 10"_s;
    row("character before a pair") << sample << u"before"_s << character << 12 << emoji + u" at 10"_s;
    row("character after, a pair") << sample << u"after"_s << character << 9 << emoji + u" at 10"_s;
    row("character before 0: none") << sample << u"before"_s << character << 0 << none;
    row("character before the end") << sample << u"before"_s << character << end << u"t at 20"_s;
    row("character after the last: none") << sample << u"after"_s << character << end - 1 << none;
    row("character after, the line break") << sample << u"after"_s << character << 5 << u"\n at 6"_s;

    row("word at 1") << sample << u"at"_s << word << 1 << u"ab at 0"_s;
    // Blanks and punctuation are items of their own. With "cd" at 3 to 5, the item before it is
    // the blank at 2 and the one after it is the full stop together with the line break, at 5.
    row("word at a blank: the blank") << sample << u"at"_s << word << 2 << u"  at 2"_s;
    row("word before") << sample << u"before"_s << word << 4 << u"  at 2"_s;
    row("word after") << sample << u"after"_s << word << 3 << u".\n at 5"_s;
    row("word at the end: none") << sample << u"at"_s << word << end << none;
    row("word before the end") << sample << u"before"_s << word << end << u"last at 17"_s;
    row("word before the first: none") << sample << u"before"_s << word << 1 << none;

    // The full stop in "g. h" doesn't end the sentence, since a small letter follows; the line
    // break does.
    row("sentence at") << sample << u"at"_s << sentence << 8 << u"Ef "_s + emoji + u"g. h\n at 7"_s;
    row("sentence before") << sample << u"before"_s << sentence << 8 << u"ab cd.\n at 0"_s;

    row("line at 0") << sample << u"at"_s << line << 0 << u"ab cd.\n at 0"_s;
    row("line at its line break") << sample << u"at"_s << line << 6 << u"ab cd.\n at 0"_s;
    row("line after") << sample << u"after"_s << line << 2 << u"Ef "_s + emoji + u"g. h\n at 7"_s;
    row("line before") << sample << u"before"_s << line << 18 << u"Ef "_s + emoji + u"g. h\n at 7"_s;
    row("line before the first: none") << sample << u"before"_s << line << 3 << none;
    // The text's end still belongs to the last line, though there is no character or word at that
    // offset. One past it, 22 here, is outside the text and gives none.
    row("last line, no line break, at the end") << sample << u"at"_s << line << end << u"last at 17"_s;
    row("line after the last: none") << sample << u"after"_s << line << end << none;
    row("line past the end: none") << sample << u"at"_s << line << end + 1 << none;
    row("line at a negative offset: none") << sample << u"at"_s << line << -1 << none;
    row("whole text") << sample << u"at"_s << whole << 5 << sample + u" at 0"_s;
    row("nothing before the whole text") << sample << u"before"_s << whole << 5 << none;

    const QString ended = u"ab\n"_s;
    // Offset 3 is the text's size, and the line there is empty but real: start and end are both 3,
    // so the answer is " at 3", not none.
    row("after a final line break, an empty line") << ended << u"at"_s << line << 3 << u" at 3"_s;
    row("line after one that ends the text") << ended << u"after"_s << line << 1 << u" at 3"_s;
    row("line before the empty last one") << ended << u"before"_s << line << 3 << u"ab\n at 0"_s;

    row("empty text: its one empty line") << QString() << u"at"_s << line << 0 << u" at 0"_s;
    row("empty text: no character") << QString() << u"at"_s << character << 0 << none;
    row("empty text: no line after") << QString() << u"after"_s << line << 0 << none;
    row("empty text: no line before") << QString() << u"before"_s << line << 0 << none;

    // A long line is one line, whatever its length.
    const QString long_line = QString(2500, u'x') + u"\ny"_s;
    const QString whole_long_line = QString(2500, u'x') + u"\n at 0"_s;
    row("line in a long line: the whole line") << long_line << u"at"_s << line << 1500 << whole_long_line;
    // The 2500 letters take offsets 0 to 2499 and the line break 2500, so the next line starts at
    // 2501.
    row("line after a long one") << long_line << u"after"_s << line << 999 << u"y at 2501"_s;
    row("a long line at its line break") << long_line << u"at"_s << line << 2500 << whole_long_line;
    row("paragraph: the whole line") << long_line << u"at"_s << paragraph << 1500 << whole_long_line;
    row("paragraph after") << long_line << u"after"_s << paragraph << 7 << u"y at 2501"_s;
    row("word in a long line") << long_line << u"at"_s << word << 1500 << QString(2500, u'x') + u" at 0"_s;

    // The bridge's strings end at a NUL: a screen reader gets its symbol, at its offset.
    const QString with_nul = u"a\0b\nc"_s;
    row("line with a NUL: its symbol") << with_nul << u"at"_s << line << 0 << u"a\u2400b\n at 0"_s;
    row("line after a NUL") << with_nul << u"after"_s << line << 1 << u"c at 4"_s;
    row("character: the NUL's symbol") << with_nul << u"at"_s << character << 1 << u"\u2400 at 1"_s;
    row("escape sequences as written") << u"\x1b[31mred\x1b[0m"_s << u"at"_s << line << 2
                                       << u"\x1b[31mred\x1b[0m at 0"_s;
}

// Each item as Qt's own text interface finds it, its text beginning at the start given.
void TestOutputViewAccessible::items() {
    QFETCH(QString, text);
    QFETCH(QString, question);
    QFETCH(int, boundary);
    QFETCH(int, offset);
    QFETCH(QString, answer);
    OutputView view(text);
    QAccessibleTextInterface *accessible = text_of(view);
    // ask() uses the pointer without a check, so a missing interface has to stop the test here.
    QVERIFY(accessible);
    QCOMPARE(ask(accessible, question, boundary, offset), answer);
}

// The selection a screen reader makes is the user's, and the user's is the one it reads;
// a moved caret takes the selection away.
void TestOutputViewAccessible::selection_and_caret() {
    OutputView view(sample);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QAccessibleTextInterface *text = text_of(view);
    QVERIFY(text);
    QCOMPARE(text->selectionCount(), 0);

    text->setSelection(0, 3, 9);
    // The end offset is exclusive: 3 to 9 takes "cd." with its line break and "Ef", but not the
    // blank at 9, where the caret is left.
    QCOMPARE(view.selected_text(), u"cd.\nEf"_s);
    QCOMPARE(text->cursorPosition(), 9);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(3, 9));

    view.select_all();
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(std::pair(start, end), std::pair(0, int(sample.size())));
    int line_start = -1, line_end = -1;
    // Offset -2 stands for the caret, unlike -1, which gives none in items(). Selecting everything
    // has put the caret at the text's end, so its line is "last".
    QCOMPARE(text->textAtOffset(-2, QAccessible::LineBoundary, &line_start, &line_end), u"last"_s);

    text->setCursorPosition(12);
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(text->cursorPosition(), 12);
    // Removing the selection must clear the view's own as well, not just the count the interface
    // reports.
    text->addSelection(1, 2);
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QCOMPARE(view.selected_text(), QString());
}

// A character far down is scrolled to when asked for, and found again at its place.
void TestOutputViewAccessible::characters_on_the_screen() {
    QString lines;
    for (int i = 0; i < 300; ++i) lines += u"line %1 of 300\n"_s.arg(i);
    OutputView view(lines);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QAccessibleTextInterface *text = text_of(view);
    QVERIFY(text);
    // The order makes the view scroll down, back up near the top, then down to the last numbered
    // line.
    for (const QString &wanted : {u"line 250 of"_s, u"line 3 of"_s, u"line 299 of"_s}) {
        // Skips "line " to the first digit of the number.
        const int offset = int(lines.indexOf(wanted)) + 5;
        text->scrollToSubstring(offset, offset + 3);
        const QRect shown = text->characterRect(offset);
        // characterRect() answers in screen coordinates, so the viewport is mapped to the screen
        // before the two are compared.
        const QRect viewport(view.viewport()->mapToGlobal(QPoint()), view.viewport()->size());
        QVERIFY2(viewport.contains(shown), qPrintable(wanted));
        QCOMPARE(text->offsetAtPoint(shown.center()), offset);
    }
    // A point up and left of the widget is over no character, and the answer is -1 rather than the
    // nearest offset.
    QCOMPARE(text->offsetAtPoint(view.mapToGlobal(QPoint(-5, -5))), -1);
}

QTEST_MAIN(TestOutputViewAccessible)
#include "test_output_view_accessible.moc"
