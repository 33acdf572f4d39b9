// Font zoom on Control with the wheel, and full-screen on F11, driven by real wheel and
// key events delivered to the widgets the way the window system delivers them.
#include "code_editor.h"
#include "editor_window.h"
#include "test_support.h"

#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// Qt counts a wheel turn in eighths of a degree, so 120 is 15 degrees, one click of an ordinary
// mouse wheel.
constexpr int notch = 120;

// The caller owns the window. Each data row builds a new one, so its font starts at 16 and no
// part-turned wheel is left over from the row before.
std::unique_ptr<EditorWindow> make_window() {
    auto window = make_test_window(QStringLiteral("/nonexistent/ravo-view-test.c"));
    // A window that is not exposed in time only brings a warning; the checks of the calling test
    // decide whether it fails.
    if (!QTest::qWaitForWindowExposed(window.get())) qWarning("window not exposed");
    return window;
}

// A wheel turn under the pointer at the middle of target. It is delivered as the window
// system's own events are: spontaneous, so a widget that ignores it passes it to its
// parent.
void turn_wheel(QWidget *target, int angle_delta, Qt::KeyboardModifiers modifiers,
                QPoint angle = {}) {
    const QPointF pos = QRectF(target->rect()).center();
    // A non-null angle wins over angle_delta; without one the turn is purely vertical.
    if (angle.isNull()) angle = {0, angle_delta};
    QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), angle, Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    // Delivered synchronously, because the event lives on this stack frame; callers can check the
    // font as soon as this returns.
    qApp->notify(target, &event);
}

// Sends one event per notch: -5 becomes five events of -120, and 0 sends none. A limit is
// therefore met step by step, not by one large turn.
void zoom(QWidget *target, int notches) {
    for (int i = 0; i < std::abs(notches); ++i)
        turn_wheel(target, notches > 0 ? notch : -notch, Qt::ControlModifier);
}

// Puts the window in insert mode with text typed into the editor and counted.
void type_text(EditorWindow &window, const QString &text) {
    window.on_insert();
    window.input_text()->setFocus();
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Return goes between lines only: "a\nb" is typed as a, Return, b. A final line break
        // leaves an empty last line and so still gets its Return.
        if (i > 0) QTest::keyClick(window.input_text(), Qt::Key_Return);
        QTest::keyClicks(window.input_text(), lines[i]);
    }
}

// What the view controls must leave alone.
struct Untouched {
    QString text, user_input, mode, counter;
    bool insert;
    QSize window_size;
    // Copies the values, so later changes to the window do not reach it. Take it after typing and
    // after the mode is set, or those changes count as differences.
    explicit Untouched(const EditorWindow &w)
        : text(w.input_text()->text()), user_input(w.state().user_input),
          mode(w.model()->text()), counter(w.word_num()->text()), insert(w.state().insert),
          window_size(w.size()) {}
    // Compares the members one by one, so a field added above is checked too once the constructor
    // fills it.
    bool operator==(const Untouched &) const = default;
};

// A failed QCOMPARE returns from this helper alone: the test is marked as failed, but its caller
// runs on.
void verify_editor_font(const EditorWindow &window, int points) {
    // The stored size and the font the widget really has are checked apart, so neither can change
    // without the other.
    QCOMPARE(window.state().font_size, points);
    QCOMPARE(window.input_text()->font().pointSize(), points);
    QCOMPARE(window.input_text()->font().families(), QStringList{expected_font_family});
    // The three labels keep their own sizes at every zoom level, even when the wheel was turned
    // over one of them.
    QCOMPARE(window.title_label()->font().pointSize(), 18);
    QCOMPARE(window.model()->font().pointSize(), 12);
    QCOMPARE(window.word_num()->font().pointSize(), 12);
}

// Rows name their target by text because they are built before any window exists. An unknown name
// gives null, which the calling test checks before use.
QWidget *wheel_target(EditorWindow &window, const QString &name) {
    if (name == u"window") return &window;
    if (name == u"title_label") return window.title_label();
    if (name == u"model") return window.model();
    if (name == u"word_num") return window.word_num();
    // The viewport is the child widget that covers the text, so a pointer over the text meets it
    // and not the frame around it.
    if (name == u"editor text area") return window.input_text()->viewport();
    if (name == u"editor frame") return window.input_text();
    if (name == u"editor scroll bar") return window.input_text()->verticalScrollBar();
    return nullptr;
}

}  // namespace

// Qt Test runs the private slots in order; a slot with a partner ending in _data runs once for
// each row that partner adds.
class TestViewControls : public QObject {
    Q_OBJECT
private slots:
    void font_size_guards_data();
    void font_size_guards();
    void wheel_steps_once_anywhere_data();
    void wheel_steps_once_anywhere();
    void wheel_turns_add_up_data();
    void wheel_turns_add_up();
    void editor_request_follows_font();
    void full_screen_toggles_data();
    void full_screen_toggles();
    void full_screen_follows_only_f11();
};

// Each entry is a run of notches over the editor: positive up, negative down.
void TestViewControls::font_size_guards_data() {
    QTest::addColumn<QList<int>>("runs");
    QTest::addColumn<int>("expected");
    QTest::newRow("five down from 16") << QList<int>{-5} << 11;
    QTest::newRow("a sixth down changes nothing") << QList<int>{-6} << 11;
    // The refused sixth step is not owed: 16 falls to 11 and one up gives 12. A count that went on
    // below the floor would give 11 here.
    QTest::newRow("up again from the floor") << QList<int>{-6, 1} << 12;
    QTest::newRow("105 up from 16") << QList<int>{105} << 121;
    QTest::newRow("a 106th up changes nothing") << QList<int>{106} << 121;
    // The same at the top: 16 + 105 = 121, the 106th step is dropped, and one down gives 120.
    QTest::newRow("121 down gives 120") << QList<int>{106, -1} << 120;
    QTest::newRow("and up gives 121 again") << QList<int>{106, -1, 1} << 121;
    QTest::newRow("one up") << QList<int>{1} << 17;
}

void TestViewControls::font_size_guards() {
    QFETCH(QList<int>, runs);
    QFETCH(int, expected);
    auto window = make_window();
    type_text(*window, QStringLiteral("int main(void)\n{ return 0; }"));
    window->off_insert();
    const Untouched before(*window);
    for (int notches : runs) zoom(window->input_text()->viewport(), notches);
    verify_editor_font(*window, expected);
    QVERIFY(Untouched(*window) == before);
    // Compared with the literal as well, since two equal snapshots would not show that the typed
    // text was lost before the first one.
    QCOMPARE(window->state().user_input, QStringLiteral("int main(void)\n{ return 0; }"));
}

void TestViewControls::wheel_steps_once_anywhere_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    // Held as an int to fit the column's type; the test turns it back into Qt::KeyboardModifiers.
    const int control = Qt::ControlModifier;
    for (const char *target : {"window", "title_label", "model", "word_num", "editor text area",
                               "editor frame", "editor scroll bar"}) {
        for (bool insert : {false, true}) {
            const QByteArray row = QByteArray(target) + (insert ? " insert" : " preview");
            QTest::newRow(row) << QString::fromLatin1(target) << insert << control << 17;
        }
    }
    QTest::newRow("Control+Shift over the editor")
        << QStringLiteral("editor text area") << false
        << int(Qt::ControlModifier | Qt::ShiftModifier) << 17;
    QTest::newRow("no Control over the editor")
        << QStringLiteral("editor text area") << false << int(Qt::NoModifier) << 16;
    QTest::newRow("no Control over a label")
        << QStringLiteral("model") << true << int(Qt::NoModifier) << 16;
}

// One notch up is one step and a notch down takes it back, in either mode; the editor
// neither zooms itself nor scrolls.
void TestViewControls::wheel_steps_once_anywhere() {
    QFETCH(QString, target);
    QFETCH(bool, insert);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    auto window = make_window();
    QStringList lines;
    // Far more lines than the 70 the editor asks room for, so that the scroll bar has a range to
    // move in.
    for (int i = 0; i < 300; ++i) lines << QStringLiteral("line %1").arg(i);
    type_text(*window, lines.join(u'\n'));
    if (!insert) window->off_insert();
    QScrollBar *scroll_bar = window->input_text()->verticalScrollBar();
    // Halfway down, so that scrolling in either direction would show.
    scroll_bar->setValue(scroll_bar->maximum() / 2);
    const int scrolled_to = scroll_bar->value();
    // Without a range the value would stay 0, and the check that nothing scrolled would prove
    // nothing.
    QVERIFY(scrolled_to > 0);
    const Untouched before(*window);

    QWidget *widget = wheel_target(*window, target);
    QVERIFY(widget);
    const auto mods = Qt::KeyboardModifiers(modifiers);
    turn_wheel(widget, notch, mods);
    verify_editor_font(*window, expected);
    QVERIFY(Untouched(*window) == before);
    if (mods & Qt::ControlModifier) {
        QCOMPARE(scroll_bar->value(), scrolled_to);
        turn_wheel(widget, -notch, mods);
        verify_editor_font(*window, 16);
    } else if (target.startsWith(u"editor")) {
        QVERIFY(scroll_bar->value() != scrolled_to);  // the plain wheel still scrolls
    }
}

void TestViewControls::wheel_turns_add_up_data() {
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("expected");
    QTest::newRow("four of 30 up") << QList<int>{30, 30, 30, 30} << 17;
    QTest::newRow("four of 30 down") << QList<int>{-30, -30, -30, -30} << 15;
    QTest::newRow("three of 30: not yet a notch") << QList<int>{30, 30, 30} << 16;
    QTest::newRow("eight of 15") << QList<int>{15, 15, 15, 15, 15, 15, 15, 15} << 17;
    // 7 * 40 = 280, which is two notches of 120 with 40 left over: 16 + 2 = 18.
    QTest::newRow("seven of 40") << QList<int>{40, 40, 40, 40, 40, 40, 40} << 18;
    QTest::newRow("two notches at once") << QList<int>{240} << 18;
    // Plain adding would give 90 - 120 = -30 and no step. The change of direction drops the 90, so
    // -120 is a whole notch down: 15.
    QTest::newRow("a turn back drops the part turned") << QList<int>{90, -120} << 15;
    // Each turn reverses the one before and drops its 60, so no part ever grows to 120.
    QTest::newRow("back and forth") << QList<int>{60, -60, 60, -60} << 16;
}

void TestViewControls::wheel_turns_add_up() {
    QFETCH(QList<int>, deltas);
    QFETCH(int, expected);
    auto window = make_window();
    // The turns come in over different widgets: they all belong to the one window.
    QList<QWidget *> targets{window->input_text()->viewport(), window->model(), window.get()};
    // Goes round the targets: four turns of 30 meet the viewport, the label, the window and the
    // viewport again, and still make one step together.
    for (qsizetype i = 0; i < deltas.size(); ++i)
        turn_wheel(targets[i % targets.size()], deltas[i], Qt::ControlModifier);
    verify_editor_font(*window, expected);
}

// The editor asks for 150 characters by 70 lines of its current font and gets them in a
// window large enough; the window keeps its size whatever the editor asks for.
void TestViewControls::editor_request_follows_font() {
    auto window = make_window();
    window->resize(2600, 2300);
    CodeEditor *editor = window->input_text();
    const QSize at_16 = editor->maximumSize();
    QCOMPARE(editor->sizeHint(), at_16);
    QVERIFY(at_16.width() > 150 * QFontMetrics(editor->font()).horizontalAdvance(u'0'));
    QVERIFY(at_16.height() > 70 * QFontMetrics(editor->font()).lineSpacing());
    // The request changes at once, but the layout applies it later from the event loop, hence the
    // wait of up to two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(editor->size(), at_16, 2000);

    zoom(editor->viewport(), -5);
    const QSize at_11 = editor->maximumSize();
    QVERIFY(at_11.width() < at_16.width());
    QVERIFY(at_11.height() < at_16.height());
    QTRY_COMPARE_WITH_TIMEOUT(editor->size(), at_11, 2000);

    zoom(editor->viewport(), 5);
    // Exactly the first size again: five steps down and five up leave no rounding behind.
    QCOMPARE(editor->maximumSize(), at_16);
    QTRY_COMPARE_WITH_TIMEOUT(editor->size(), at_16, 2000);
    QCOMPARE(window->size(), QSize(2600, 2300));
}

void TestViewControls::full_screen_toggles_data() {
    QTest::addColumn<bool>("editor_has_focus");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("window, F11") << false << int(Qt::NoModifier);
    QTest::newRow("window, Control+F11") << false << int(Qt::ControlModifier);
    QTest::newRow("window, Shift+F11") << false << int(Qt::ShiftModifier);
    QTest::newRow("editor, F11") << true << int(Qt::NoModifier);
    QTest::newRow("editor, Alt+F11") << true << int(Qt::AltModifier);
}

void TestViewControls::full_screen_toggles() {
    QFETCH(bool, editor_has_focus);
    QFETCH(int, modifiers);
    auto window = make_window();
    if (editor_has_focus) type_text(*window, QStringLiteral("abc"));
    // Two steps away from 16, so that a font reset by the switch to full-screen or back would show
    // against the 18 checked at the end.
    zoom(window->input_text()->viewport(), 2);
    const Untouched before(*window);
    // The cast gives both branches one type, as the two widget classes do not convert to each
    // other.
    QWidget *receiver = editor_has_focus ? static_cast<QWidget *>(window->input_text())
                                         : window.get();
    const auto mods = Qt::KeyboardModifiers(modifiers);

    // Press and release are sent apart to show that the press alone switches; if the release
    // switched too, the click below would end in the wrong state.
    QTest::keyPress(receiver, Qt::Key_F11, mods);
    QVERIFY(window->state().full_edit);
    QTRY_VERIFY_WITH_TIMEOUT(window->isFullScreen(), 2000);
    QTest::keyRelease(receiver, Qt::Key_F11, mods);
    QTest::keyClick(receiver, Qt::Key_F11, mods);
    QVERIFY(!window->state().full_edit);
    QTRY_VERIFY_WITH_TIMEOUT(!window->isFullScreen(), 2000);

    QCOMPARE(window->input_text()->text(), before.text);
    QCOMPARE(window->state().insert, before.insert);
    QCOMPARE(window->model()->text(), before.mode);
    verify_editor_font(*window, 18);
    QCOMPARE(window->size(), before.window_size);
}

// A change of full-screen made behind F11's back is not seen: the next F11 acts on the
// flag that F11 itself keeps.
void TestViewControls::full_screen_follows_only_f11() {
    auto window = make_window();
    QTest::keyClick(window.get(), Qt::Key_F11);
    QVERIFY(window->isFullScreen());
    // Leaves full_edit true although the window is no longer full-screen.
    window->showNormal();  // as the window manager might
    // Turns the flag from true to false, so the window, already normal, stays as it is. It takes
    // one more F11 to fill the screen again.
    QTest::keyClick(window.get(), Qt::Key_F11);
    QVERIFY(!window->state().full_edit);
    QVERIFY(!window->isFullScreen());
    QTest::keyClick(window.get(), Qt::Key_F11);
    QVERIFY(window->state().full_edit);
    QVERIFY(window->isFullScreen());
}

// Makes the QApplication that widgets need and runs the slots. The .moc include after it is
// required because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestViewControls)
#include "test_view_controls.moc"
