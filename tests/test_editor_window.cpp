// The main window as a user meets it: its start values and layout, and the key map with
// the edit modes, the content snapshot, the counter and clearing. Keys go to the
// window's platform window, so Qt routes them to whichever widget has the focus.
#include "build_run.h"
#include "code_editor.h"
#include "editor_window.h"
#include "test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// 16 characters long, which is why rows in keys_data() whose snapshot is the placeholder expect
// the counter to show 16.
const QString placeholder = QString::fromUtf16(placeholder_text);

// The text X11 gives a key: the letter (capital with Shift), a control character with
// Control, a carriage return for Return.
QString key_text(QKeyCombination combination) {
    const int key = combination.key();
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // Control+E gives 5, the character \x05. Control is tested before Shift, so
        // Control+Shift+E yields the same character and differs in its modifiers alone.
        if (mods & Qt::ControlModifier) return QString(QChar(key - Qt::Key_A + 1));
        // Qt's letter key codes are those of the capitals, so the offset is applied to 'a': Key_I
        // is 8 past Key_A and gives 'i'.
        const QChar letter(key - Qt::Key_A + 'a');
        return (mods & Qt::ShiftModifier) ? QString(letter.toUpper()) : QString(letter);
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return QStringLiteral("\r");
    if (key == Qt::Key_Escape) return QStringLiteral("\x1b");
    if (key == Qt::Key_Space) return QStringLiteral(" ");
    // Function keys such as F5 carry no text.
    return {};
}

// The key that types one character: for Latin-1 Qt's key code is the upper-case code.
Qt::Key key_for(char32_t c) {
    // 'a' and 'A' both give Key_A, a space gives Key_Space. The case of the typed character
    // therefore survives in the event's text, not in its key code.
    if (c < 0x100) return Qt::Key(QChar(c).toUpper().unicode());
    return Qt::Key_unknown;
}

}  // namespace

// Each test function, and each row of keys(), gets a new window and a new dialog script from
// init(), so no mode, text or queued answer carries over. Tests drive the window through
// run_step(), which hands key steps to press() and type().
class TestEditorWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quiet_offscreen_warnings(); }
    void init();
    void cleanup();

    void start_values();
    void keys_data();
    void keys();
    void keys_in_the_editor_do_not_reach_the_window();
    void layout_at_start_size();
    void layout_in_a_large_window();
    void layout_in_a_small_window();
    void handler_guard();

private:
    void press(const QString &sequence, QTest::KeyAction action);
    void type(const QString &text);
    void run_step(const QString &step);
    bool centred(QWidget *widget) const;

    std::unique_ptr<EditorWindow> window_;
    // Holds the queued answers to question dialogs and records the dialogs shown. It is replaced
    // together with the window.
    std::unique_ptr<ScriptedDialogs> script_;
    // Shared by all tests of the run. QTemporaryDir replaces the X's with a unique suffix and
    // deletes the directory when this object is destroyed.
    QTemporaryDir scratch_dir_{QStringLiteral("/tmp/ravo-test-XXXXXX")};
};

void TestEditorWindow::init() {
    window_ = make_test_window(scratch_source_path(QStringLiteral("Linux"), {}, scratch_dir_.path()));
    // Focus, and with it the routing of keys, depends on the window being active. Keys sent
    // earlier could miss the widget a test means.
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    script_ = std::make_unique<ScriptedDialogs>();
}

void TestEditorWindow::cleanup() {
    // The script goes before the window, the reverse of the order in init().
    script_.reset();
    window_.reset();
}

void TestEditorWindow::start_values() {
    EditorWindow &w = *window_;
    CodeEditor *editor = w.input_text();
    QCOMPARE(w.windowTitle(), u"RAVO | Linux"_s);
    QCOMPARE(w.title_label()->text(), u"RAVO 0.1.0723 | Linux"_s);
    QCOMPARE(w.model()->text(), u"--PREVIEW--"_s);
    QCOMPARE(w.word_num()->text(), u"0"_s);
    QCOMPARE(editor->text(), placeholder);
    QVERIFY(editor->isReadOnly());
    QCOMPARE(w.size(), QSize(1400, 1100));
    QVERIFY(!w.isFullScreen());
    QCOMPARE(w.state().insert, false);
    QCOMPARE(w.state().full_edit, false);
    QCOMPARE(w.state().user_input, QString());
    QCOMPARE(w.state().tmp_v, QString());
    QCOMPARE(w.state().font, expected_font_family);
    QCOMPARE(w.state().font_size, 16);

    QCOMPARE(w.palette().color(QPalette::Window), QColor(u"#FFFFFF"_s));
    // A palette colour alone does not make a plain widget paint its background, so the colour and
    // the fill flag are checked together, here and for the labels.
    QVERIFY(w.autoFillBackground());
    const QList<std::pair<QWidget *, int>> sizes = {
        {w.title_label(), 18}, {w.model(), 12}, {w.word_num(), 12}, {editor, 16}};
    for (const auto &[widget, points] : sizes) {
        QCOMPARE(widget->font().families(), QStringList{expected_font_family});
        QCOMPARE(widget->font().pointSize(), points);
    }
    for (QLabel *label : {w.title_label(), w.model(), w.word_num()}) {
        QCOMPARE(label->palette().color(QPalette::Window), QColor(u"#F3F3F3"_s));
        QVERIFY(label->autoFillBackground());
        QVERIFY(label->isVisible());
    }
    const int digit = w.word_num()->fontMetrics().horizontalAdvance(u'0');
    // The counter's width is measured in its own font: room for ten digits, with at most 10 pixels
    // more.
    QVERIFY(w.word_num()->width() >= 10 * digit);
    QVERIFY(w.word_num()->width() <= 10 * digit + 10);

    QVERIFY(!editor->isUndoRedoEnabled());
    QCOMPARE(editor->focusPolicy(), Qt::ClickFocus);
    QCOMPARE(editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(editor->wordWrapMode(), QTextOption::WrapAnywhere);
    QCOMPARE(editor->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QVERIFY(editor->verticalScrollBar()->isVisible());

    // The window is active, yet nothing has the keyboard focus.
    QCOMPARE(QApplication::activeWindow(), &w);
    // With no focus widget, keys go to the window itself. That is why many rows in keys_data()
    // need a "focus" step before text reaches the editor.
    QCOMPARE(QApplication::focusWidget(), nullptr);
    QCOMPARE(w.focusWidget(), nullptr);
}

// One step of a key script:
//   k:SEQ    press and release SEQ ("i", "Shift+I", "Ctrl+E", "F5", "Shift+Return", ...)
//   p:SEQ    press SEQ without releasing it
//   t:TEXT   type TEXT, one key per character, no modifiers ("I" as with Caps Lock)
//   focus    the user clicks into the editor; unfocus: the editor loses the focus
//   ok, cancel   the answer to the next question dialog
//   paste:TEXT   TEXT pasted with the pointer
void TestEditorWindow::run_step(const QString &step) {
    // Takes everything after the first colon, later colons included: "t:a:b" gives "a:b". A step
    // without a colon gives an empty argument, which its branch does not use.
    const QString arg = step.section(u':', 1);
    if (step.startsWith(u"k:")) press(arg, QTest::Click);
    else if (step.startsWith(u"p:")) press(arg, QTest::Press);
    else if (step.startsWith(u"t:")) type(arg);
    else if (step.startsWith(u"paste:")) {
        // paste() is called directly, so the text changes with no key event. Rows use this to show
        // that the snapshot and counter wait for a key release.
        QApplication::clipboard()->setText(arg);
        window_->input_text()->paste();
    } else if (step == u"focus") window_->input_text()->setFocus(Qt::MouseFocusReason);
    else if (step == u"unfocus") window_->input_text()->clearFocus();
    else if (step == u"ok") script_->questions.enqueue(true);
    else if (step == u"cancel") script_->questions.enqueue(false);
    else QFAIL(qPrintable("unknown step " + step));
}

void TestEditorWindow::press(const QString &sequence, QTest::KeyAction action) {
    const QKeySequence keys = QKeySequence::fromString(sequence, QKeySequence::PortableText);
    // keys[0] below is the whole step only if there is a single combination. A comma list such as
    // "Ctrl+K, Ctrl+X" parses to two and is refused.
    QVERIFY2(keys.count() == 1, qPrintable(sequence));
    const QKeyCombination combination = keys[0];
    // Sent to the QWindow and not to a widget, so Qt picks the receiver by focus. Click sends a
    // press and a release, Press leaves the release out.
    QTest::sendKeyEvent(action, window_->windowHandle(), combination.key(), key_text(combination),
                        combination.keyboardModifiers());
}

void TestEditorWindow::type(const QString &text) {
    // Split by code point, not by QChar: U+1F600 takes two UTF-16 units but must arrive as one key
    // event carrying both.
    for (char32_t c : text.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        QTest::sendKeyEvent(QTest::Click, window_->windowHandle(), key_for(c), one, Qt::NoModifier);
    }
}

void TestEditorWindow::keys_data() {
    // The steps column is the input. The others are the state expected after the last step: mode,
    // editor text, snapshot, counter and the dialogs shown, in order.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("snapshot");
    QTest::addColumn<QString>("counter");
    QTest::addColumn<QStringList>("shown");  // dialogs, as "kind|title|text"

    const QStringList none;
    const QString question = u"question|Empty content?|Are you sure you want to clear the content?"_s;
    const QString nothing = u"error|Error|No code to compile!"_s;

    QTest::newRow("start") << QStringList{} << false << placeholder << "" << "0" << none;
    // The press switches the mode and empties the editor. Nothing has the focus, so the letter is
    // not typed either.
    QTest::newRow("i in preview removes the placeholder and types nothing")
        << QStringList{"k:i"} << true << "" << "" << "0" << none;
    QTest::newRow("keys before the editor has the focus type nothing")
        << QStringList{"k:i", "t:abc i", "k:Return"} << true << "" << "" << "0" << none;
    QTest::newRow("typing after the click")
        << QStringList{"k:i", "focus", "t:ab"} << true << "ab" << "ab" << "2" << none;
    QTest::newRow("focus first, then i")
        << QStringList{"focus", "k:i", "t:ab"} << true << "ab" << "ab" << "2" << none;
    // The editor is read-only here, yet releasing a key in it still copies its text to the
    // snapshot. That text is the placeholder, hence 16, where the untouched start state has an
    // empty snapshot and 0.
    QTest::newRow("keys in preview with the focus change only the snapshot")
        << QStringList{"focus", "t:ab", "k:Return", "k:Shift+I"} << false << placeholder
        << placeholder << "16" << none;
    QTest::newRow("i in insert mode types an i")
        << QStringList{"k:i", "focus", "t:a", "k:i"} << true << "ai" << "ai" << "2" << none;
    QTest::newRow("Escape then i adds nothing")
        << QStringList{"k:i", "focus", "t:ab", "k:Escape", "k:i"} << true << "ab" << "ab" << "2"
        << none;
    // The paste leaves the snapshot at "ab". Escape leaves insert mode on its press, and its
    // release then picks up "abxy", so the counter goes from 2 to 4.
    QTest::newRow("Escape keeps the text; its release refreshes the snapshot")
        << QStringList{"k:i", "focus", "t:ab", "paste:xy", "k:Escape"} << false << "abxy" << "abxy"
        << "4" << none;
    QTest::newRow("Escape in preview does nothing")
        << QStringList{"k:Escape", "k:Escape"} << false << placeholder << "" << "0" << none;
    QTest::newRow("Shift+i does not switch")
        << QStringList{"k:Shift+I"} << false << placeholder << "" << "0" << none;
    QTest::newRow("capital I (Caps Lock) does not switch")
        << QStringList{"t:I"} << false << placeholder << "" << "0" << none;
    QTest::newRow("Control+i switches: further modifiers are allowed")
        << QStringList{"k:Ctrl+I"} << true << "" << "" << "0" << none;
    QTest::newRow("capital I is typed in insert mode")
        << QStringList{"k:i", "focus", "k:Shift+I", "t:I"} << true << "II" << "II" << "2" << none;
    // Releasing Escape stores the typed placeholder in the snapshot. The press of i then empties
    // the editor, and with no release after it the snapshot and the 16 remain.
    QTest::newRow("the placeholder typed is erased on the next entry")
        << QStringList{"k:i", "focus", "t:Click I to edit.", "k:Escape", "p:i"} << true << ""
        << placeholder << "16" << none;
    // The i is now released on the window and not in the editor, so even a full click leaves the
    // old snapshot and counter in place.
    QTest::newRow("the placeholder typed, entry without the focus")
        << QStringList{"k:i", "focus", "t:Click I to edit.", "k:Escape", "unfocus", "k:i"}
        << true << "" << placeholder << "16" << none;
    // Text is erased on entry when it equals the placeholder exactly. One added line break makes
    // it 17 characters and it stays.
    QTest::newRow("the placeholder and a line break is kept")
        << QStringList{"k:i", "focus", "t:Click I to edit.", "k:Return", "k:Escape", "k:i"}
        << true << placeholder + u'\n' << placeholder + u'\n' << "17" << none;
    QTest::newRow("two lines of two characters count 5")
        << QStringList{"k:i", "focus", "t:ab", "k:Return", "t:cd"} << true << "ab\ncd" << "ab\ncd"
        << "5" << none;
    QTest::newRow("a character outside the basic plane counts 1")
        << QStringList{"k:i", "focus", "t:\U0001F600"} << true << "\U0001F600" << "\U0001F600"
        << "1" << none;
    QTest::newRow("Shift+Return is a line break")
        << QStringList{"k:i", "focus", "t:a", "k:Shift+Return", "t:b"} << true << "a\nb" << "a\nb"
        << "3" << none;
    QTest::newRow("a no-break space is kept")
        << QStringList{"k:i", "focus", "t:a\u00a0b"} << true << "a\u00a0b" << "a\u00a0b" << "3"
        << none;
    // The press of C, without Shift, inserts "c" at once, while snapshot and counter still
    // describe "ab".
    QTest::newRow("the counter waits for the key release")
        << QStringList{"k:i", "focus", "t:ab", "p:C"} << true << "abc" << "ab" << "2" << none;
    QTest::newRow("a pointer paste in insert mode waits for a key release")
        << QStringList{"k:i", "focus", "t:ab", "paste:xy"} << true << "abxy" << "ab" << "2" << none;
    // A read-only editor ignores paste(), and with no key released the snapshot stays empty too.
    QTest::newRow("a paste in preview changes nothing")
        << QStringList{"focus", "paste:xy"} << false << placeholder << "" << "0" << none;
    QTest::newRow("F5 in preview compiles once, mode unchanged")
        << QStringList{"k:F5"} << false << placeholder << "" << "0" << QStringList{nothing};
    QTest::newRow("F5 in the editor compiles once")
        << QStringList{"k:i", "focus", "k:F5"} << true << "" << "" << "0" << QStringList{nothing};
    QTest::newRow("Control+F5 and Shift+F5 compile")
        << QStringList{"k:Ctrl+F5", "k:Shift+F5"} << false << placeholder << "" << "0"
        << QStringList{nothing, nothing};
    // Clearing empties the text and the snapshot during the key press. The counter label is not
    // touched by it and still shows 2 until the release, which the next row adds.
    QTest::newRow("clear, OK, in insert mode: the counter waits for the release")
        << QStringList{"k:i", "focus", "t:ab", "ok", "p:Ctrl+E"} << true << "" << "" << "2"
        << QStringList{question};
    QTest::newRow("clear, OK, in insert mode, then the release")
        << QStringList{"k:i", "focus", "t:ab", "ok", "k:Ctrl+E"} << true << "" << "" << "0"
        << QStringList{question};
    QTest::newRow("clear, Cancel, in insert mode")
        << QStringList{"k:i", "focus", "t:ab", "cancel", "k:Ctrl+E"} << true << "ab" << "ab" << "2"
        << QStringList{question};
    // Without the focus the release does not pass through the editor, so the counter keeps 2
    // although text and snapshot are empty.
    QTest::newRow("clear, OK, in preview keeps the mode and the counter")
        << QStringList{"k:i", "focus", "t:ab", "k:Escape", "unfocus", "ok", "k:Ctrl+E"} << false
        << "" << "" << "2" << QStringList{question};
    // The placeholder is not put back: the editor ends up empty and still in preview.
    QTest::newRow("clear, OK, of the placeholder at start")
        << QStringList{"ok", "k:Ctrl+E"} << false << "" << "" << "0" << QStringList{question};
    QTest::newRow("clear, Cancel, in preview")
        << QStringList{"cancel", "k:Ctrl+E"} << false << placeholder << "" << "0"
        << QStringList{question};
    // Compare Control+F5 and Shift+F5 above, which do fire: for clearing, an added Shift does not
    // match.
    QTest::newRow("Control+Shift+E does not clear")
        << QStringList{"k:Ctrl+Shift+E"} << false << placeholder << "" << "0" << none;
    QTest::newRow("e alone does not clear")
        << QStringList{"k:i", "focus", "t:e", "k:E"} << true << "ee" << "ee" << "2" << none;
}

void TestEditorWindow::keys() {
    QFETCH(QStringList, steps);
    QFETCH(bool, insert);
    QFETCH(QString, text);
    QFETCH(QString, snapshot);
    QFETCH(QString, counter);
    QFETCH(QStringList, shown);

    for (const QString &step : steps) run_step(step);

    QCOMPARE(window_->state().insert, insert);
    // Read-only state and mode label must both follow the insert flag; a row failing here has a
    // window whose parts disagree.
    QCOMPARE(window_->input_text()->isReadOnly(), !insert);
    QCOMPARE(window_->model()->text(), insert ? u"--INSERT--"_s : u"--PREVIEW--"_s);
    QCOMPARE(window_->input_text()->text(), text);
    QCOMPARE(window_->state().user_input, snapshot);
    QCOMPARE(window_->word_num()->text(), counter);
    QCOMPARE(script_->shown, shown);
    QCOMPARE(window_->isFullScreen(), false);
}

// The editor hands every key to the key map itself; a key it passed on as well would
// reach the window and fire its binding a second time.
void TestEditorWindow::keys_in_the_editor_do_not_reach_the_window() {
    // Counts key presses delivered to the object it is installed on. Returning false lets every
    // event continue, so watching does not change what the window does.
    struct KeyCounter : QObject {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            if (event->type() == QEvent::KeyPress) ++presses;
            return false;
        }
    } counter;
    // A key the editor leaves unaccepted is passed by Qt to its parent, so it would be counted
    // here.
    window_->installEventFilter(&counter);
    run_step(u"focus"_s);
    // The second Escape arrives in preview, where it does nothing but must still be held back. The
    // answer "cancel" is queued before Control+E, because the question opens during that key's
    // press.
    for (const QString &step : {u"k:i"_s, u"k:Escape"_s, u"k:Escape"_s,
                                u"k:F5"_s, u"cancel"_s, u"k:Ctrl+E"_s, u"k:Shift+F5"_s})
        run_step(step);
    QCOMPARE(counter.presses, 0);
    // One error from F5, the question from Control+E and one error from Shift+F5. The presses
    // count alone would also be 0 if the keys had been lost.
    QCOMPARE(script_->shown.size(), 3);
    window_->removeEventFilter(&counter);

    // Without the focus the same keys reach the window, once each.
    window_->input_text()->clearFocus();
    // Installed again after the focus is gone, so the presses counted from here on went straight
    // to the window. The count is still 0 at this point.
    window_->installEventFilter(&counter);
    run_step(u"k:F5"_s);
    run_step(u"k:Escape"_s);
    QCOMPARE(counter.presses, 2);
    // F5 adds the fourth dialog, Escape adds none.
    QCOMPARE(script_->shown.size(), 4);
    window_->removeEventFilter(&counter);
}

// Within a pixel: an odd difference in width cannot be split evenly.
bool TestEditorWindow::centred(QWidget *widget) const {
    // Geometry is relative to the parent, so this holds for widgets placed directly in the window.
    // QRect::right() is the last column inside the rectangle: in a 1400 pixel window, an editor
    // from 10 to 1389 leaves 1400 - 1 - 1389 = 10 on the right.
    const QRect r = widget->geometry();
    return qAbs(r.left() - (window_->width() - 1 - r.right())) <= 1;
}

// Spaces above and below add up between neighbours: 10 above the heading, 20 + 5 to the
// mode label, 10 + 10 to the counter, 10 + 10 to the editor and 10 below it.
void TestEditorWindow::layout_at_start_size() {
    EditorWindow &w = *window_;
    QCOMPARE(w.title_label()->y(), 10);
    // bottom() is the last row inside the label, so + 1 gives the first row below it, and the 25
    // is the space between.
    QCOMPARE(w.model()->y(), w.title_label()->geometry().bottom() + 1 + 25);
    QCOMPARE(w.word_num()->y(), w.model()->geometry().bottom() + 1 + 20);
    const int editor_top = w.word_num()->geometry().bottom() + 1 + 20;
    for (QLabel *label : {w.title_label(), w.model(), w.word_num()}) {
        // The labels take exactly the size they ask for and are centred, not stretched over the
        // width of the window.
        QCOMPARE(label->size(), label->sizeHint());
        QVERIFY(centred(label));
    }
    const QSize request = w.input_text()->sizeHint();
    // Precondition for the next check: if the request fitted, the editor would take its own width
    // and not fill the window between the margins.
    QVERIFY(request.width() > 1380);  // 150 characters at 16 points do not fit
    // The width is 1400 less 10 on each side. The height is what the labels leave, less 10 below.
    QCOMPARE(w.input_text()->geometry(), QRect(10, editor_top, 1380, 1100 - editor_top - 10));
}

void TestEditorWindow::layout_in_a_large_window() {
    CodeEditor *editor = window_->input_text();
    const QFontMetrics metrics(editor->font());
    const QSize request = editor->sizeHint();
    // At least 150 digits wide and 70 lines high, with a bounded allowance for what surrounds the
    // text, since scroll bar and frame sizes vary with the style.
    QVERIFY(request.width() >= 150 * metrics.horizontalAdvance(u'0'));
    QVERIFY(request.width() <= 150 * metrics.horizontalAdvance(u'0') + 60);
    QVERIFY(request.height() >= 70 * metrics.lineSpacing());
    QVERIFY(request.height() <= 70 * metrics.lineSpacing() + 30);

    // Larger than the request in both directions, so the editor should stop at its request and
    // leave the rest of the window empty.
    window_->resize(4000, 4000);
    QTRY_COMPARE(window_->size(), QSize(4000, 4000));
    // Resizing and layout are carried out through events, so the QTRY macros keep processing
    // events until the value arrives or a timeout ends the wait.
    QTRY_COMPARE(editor->size(), request);
    QTRY_VERIFY(centred(editor));
    QCOMPARE(editor->y(), window_->word_num()->geometry().bottom() + 1 + 20);

    // The request is measured in the editor's current font.
    QFont smaller = editor->font();
    smaller.setPointSize(11);
    editor->setFont(smaller);
    const QSize smaller_request = editor->sizeHint();
    QVERIFY(smaller_request.width() < request.width());
    QVERIFY(smaller_request.height() < request.height());
    // The window is not resized again, so the new size shows that the font change alone triggers a
    // new layout.
    QTRY_COMPARE(editor->size(), smaller_request);
    QTRY_VERIFY(centred(editor));
}

void TestEditorWindow::layout_in_a_small_window() {
    window_->resize(600, 500);
    QTRY_COMPARE(window_->size(), QSize(600, 500));
    CodeEditor *editor = window_->input_text();
    const int editor_top = window_->word_num()->geometry().bottom() + 1 + 20;
    // Width 600 - 2 * 10 = 580. The editor shrinks below its request, while the labels keep their
    // places above it.
    QTRY_COMPARE(editor->geometry(), QRect(10, editor_top, 580, 500 - editor_top - 10));
    for (QLabel *label : {window_->title_label(), window_->model(), window_->word_num()})
        QVERIFY(centred(label));

    // The scroll bar stays inside the editor, against its right edge.
    QScrollBar *bar = editor->verticalScrollBar();
    QVERIFY(bar->isVisible());
    // The scroll bar sits in a container inside the scroll area, so its own geometry is not in
    // editor coordinates and has to be mapped.
    const QRect in_editor(bar->mapTo(editor, QPoint(0, 0)), bar->size());
    QVERIFY(in_editor.right() < editor->width());
    // The last column of the editor is width - 1, and the frame may take up to twice its width.
    // With a frame of 1 and a width of 580, the bar has to end between 577 and 579.
    QVERIFY(in_editor.right() >= editor->width() - 1 - 2 * editor->frameWidth());
    QVERIFY(in_editor.height() > 0);
}

// A failure escaping a handler ends it with one line on standard error and goes no
// further; the window stays as the handler left it.
void TestEditorWindow::handler_guard() {
    // Stays false because the exception leaves the lambda before the assignment is reached.
    bool after_throw = false;
    QByteArray report = captured_stderr([&] {
        run_guarded("on_insert", [&] {
            // Completes before the throw, so the insert mode checked below shows that the guard
            // keeps finished work and does not roll it back.
            window_->on_insert();
            throw std::runtime_error("no room left");
            after_throw = true;
        });
    });
    // The line is built from the program name, the name given to run_guarded() and the exception's
    // what().
    QCOMPARE(report, QByteArray("ravo: on_insert: no room left\n"));
    QVERIFY(!after_throw);
    QVERIFY(window_->state().insert);
    QVERIFY(window_->isVisible());

    // An int is not a std::exception and has no what(). It must be stopped all the same, so the
    // checks cover the prefix and the single line, not the wording after it.
    report = captured_stderr([] { run_guarded("clear", [] { throw 42; }); });
    QCOMPARE(report.count('\n'), 1);
    QVERIFY(report.startsWith("ravo: clear: "));
}

QTEST_MAIN(TestEditorWindow)
#include "test_editor_window.moc"
