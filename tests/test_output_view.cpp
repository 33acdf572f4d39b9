// The output view as a person uses it, on the real widget offscreen: the keys that move
// and select, the clicks that pick a word or a line, copying, zoom, the caret that shows
// where the keyboard is, and the cell grid's columns on the screen.
#include "output_view.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

void press(QWidget *widget, const QString &keys) {
    for (const QString &key : keys.split(u' ', Qt::SkipEmptyParts)) {
        const QKeyCombination combination = QKeySequence(key)[0];
        QTest::keyClick(widget, combination.key(), combination.keyboardModifiers());
    }
}

QString lines(int count) {
    QString text;
    for (int i = 0; i < count; ++i) text += u"line %1\n"_s.arg(i);
    return text;
}

}  // namespace

class TestOutputView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quiet_offscreen_warnings(); }
    void keys_data();
    void keys();
    void copy_without_a_selection();
    void clicks_select_a_word_and_a_line();
    void zoom();
    void caret_shows_the_focus();
    void columns_line_up();
    void end_reaches_the_last_column();
};

void TestOutputView::keys_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keys");  // as QKeySequence spells them, blanks between
    QTest::addColumn<QString>("selected");
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
    const QString two = u"first line\nsecond line\n"_s;
    row("Shift+Right") << two << u"Shift+Right Shift+Right"_s << u"fi"_s;
    row("Shift+Right over a wide character") << u"中文x"_s << u"Shift+Right"_s << u"中"_s;
    row("Shift+Right over a letter and its mark") << u"e\u0301x"_s << u"Shift+Right"_s << u"e\u0301"_s;
    row("Shift+Right over a colour to the letter") << u"\x1b[31mred"_s << u"Shift+Right"_s << u"\x1b[31mr"_s;
    row("Shift+End") << two << u"Shift+End"_s << u"first line"_s;
    row("Shift+Down, Shift+End") << two << u"Shift+Down Shift+End"_s << u"first line\nsecond line"_s;
    row("Shift+Down keeps the column, in cells") << u"abcdef\n中文字\n"_s << u"Right Right Shift+Down"_s
                                                  << u"cdef\n中"_s;
    row("Shift+Up back") << two << u"Down Shift+Up"_s << u"first line\n"_s;
    row("Shift+Home from the end of a line") << two << u"Down End Shift+Home"_s << u"second line"_s;
    row("Shift+Left across a line break") << two << u"Down Shift+Left"_s << u"\n"_s;
    row("Control+Shift+End") << two << u"Right Ctrl+Shift+End"_s << u"irst line\nsecond line\n"_s;
    row("Control+Shift+Home") << two << u"Ctrl+End Ctrl+Shift+Home"_s << two;
    row("Shift+PgDown: a page of lines") << lines(200) << u"Shift+PgDown Shift+Home"_s << u"<a page>"_s;
    row("a move without Shift drops the selection") << two << u"Shift+Right Right"_s << QString();
}

void TestOutputView::keys() {
    QFETCH(QString, text);
    QFETCH(QString, keys);
    QFETCH(QString, selected);
    OutputView view(text);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    press(&view, keys);
    if (selected == u"<a page>") {
        // A page down is as many lines as are on the screen, from the first line's start.
        const int rows = view.verticalScrollBar()->pageStep();
        QCOMPARE(view.selected_text(), text.left(text.indexOf(u"line %1\n"_s.arg(rows))));
    } else {
        QCOMPARE(view.selected_text(), selected);
    }
    QVERIFY(QRect(QPoint(), view.viewport()->size()).intersects(view.character_rect(view.caret())));
}

// Control+C with nothing selected copies the whole text, as a message box did.
void TestOutputView::copy_without_a_selection() {
    const QString text = u"all of it\n\x1b[1mbold\x1b[0m\0\n"_s;
    OutputView view(text);
    QApplication::clipboard()->clear();
    press(&view, u"Ctrl+C"_s);
    QCOMPARE(QApplication::clipboard()->text(), text);
    press(&view, u"Shift+Right Ctrl+C"_s);
    QCOMPARE(QApplication::clipboard()->text(), u"a"_s);
}

void TestOutputView::clicks_select_a_word_and_a_line() {
    const QString text = u"one two three\nnext line\n"_s;
    OutputView view(text);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QPoint in_two = view.character_rect(5).center();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, in_two);
    QCOMPARE(view.selected_text(), u"two"_s);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, in_two);
    QCOMPARE(view.selected_text(), u"one two three\n"_s);
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, in_two);
    QCOMPARE(view.selected_text(), QString());
}

// From the desktop's fixed-width size, a point a step: Control with the wheel, + and -.
void TestOutputView::zoom() {
    OutputView view(u"text"_s);
    const int start = QFontDatabase::systemFont(QFontDatabase::FixedFont).pointSize();
    QCOMPARE(view.font().pointSize(), start);
    press(&view, u"Ctrl++ Ctrl++"_s);
    QCOMPARE(view.font().pointSize(), start + 2);
    press(&view, u"Ctrl+-"_s);
    QCOMPARE(view.font().pointSize(), start + 1);
    press(&view, u"Ctrl+="_s);
    QCOMPARE(view.font().pointSize(), start + 2);
    const QPoint middle = view.viewport()->rect().center();
    QWheelEvent down(middle, view.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -240),
                     Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &down);
    QCOMPARE(view.font().pointSize(), start);
}

// The caret is drawn where the keyboard is, and goes with the focus.
void TestOutputView::caret_shows_the_focus() {
    QWidget window;
    auto *view = new OutputView(u"text"_s, &window);
    auto *other = new OutputView(u"other"_s, &window);
    other->move(0, 200);
    window.resize(400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    const QImage focused = view->viewport()->grab().toImage();
    other->setFocus();
    QTRY_VERIFY(!view->hasFocus());
    const QImage unfocused = view->viewport()->grab().toImage();
    QVERIFY(focused != unfocused);
}

// Column N of every line starts at one x, whatever stands before it; the same column
// after a tab, whose stops count in columns.
void TestOutputView::columns_line_up() {
    const QString text = u"中文字|\n123456|\n\U0001F600abcd|\ne\u0301\u0301xxxxx|\n\x1b[31m\t|\n"_s;
    OutputView view(text);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QList<int> bars;
    for (qsizetype at = text.indexOf(u'|'); at >= 0; at = text.indexOf(u'|', at + 1))
        bars << view.character_rect(at).left();
    QCOMPARE(bars.size(), 5);
    for (int left : bars.mid(0, 4)) QCOMPARE(left, bars[0]);
    const int first = view.character_rect(text.indexOf(u'1')).left();
    const double cell = (bars[0] - first) / 6.0;
    QVERIFY2(std::abs(bars[4] - (first + 8 * cell)) <= 1, qPrintable(u"after a tab at x = %1"_s.arg(bars[4])));
}

// A line of ten thousand wide characters: End brings its last one onto the screen.
void TestOutputView::end_reaches_the_last_column() {
    const QString text = QString(10000, u'中') + u"end"_s;
    OutputView view(text);
    view.resize(600, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.row_count(), 1);
    press(&view, u"End"_s);
    const QRect viewport(QPoint(), view.viewport()->size());
    QVERIFY(viewport.contains(view.character_rect(text.size() - 1)));
    QVERIFY(viewport.contains(view.character_rect(text.size())));
    QCOMPARE(view.offset_at(view.character_rect(text.size() - 3).center() - QPoint(2, 0)), text.size() - 3);
}

QTEST_MAIN(TestOutputView)
#include "test_output_view.moc"
