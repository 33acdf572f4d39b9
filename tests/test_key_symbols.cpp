// The letter bindings read the key symbol where the platform gives one as the native
// virtual key (X11 and Wayland). The events here carry what X11 sends with them: key
// code, key symbol and modifier mask. Whether the symbol is read is the window's state,
// not the name of the platform these tests run on.
#include "build_run.h"
#include "code_editor.h"
#include "editor_window.h"
#include "test_support.h"

#include <QKeyEvent>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// X11 key codes of a PC keyboard, key symbols of Latin letters, modifier mask bits.
constexpr quint32 code_i = 31, code_e = 26;
constexpr quint32 shift_mask = 1, lock_mask = 2, control_mask = 4;

struct NativeKey {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QString text;
    quint32 scan_code, virtual_key, native_modifiers;
};

// Pressed and released as the window system delivers them, to the window's platform
// window, which hands them to the widget with the keyboard focus or to the window.
void press(EditorWindow &window, const NativeKey &k) {
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, k.key, k.modifiers, k.scan_code, k.virtual_key, k.native_modifiers,
                        k.text);
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(window.windowHandle(), &event);
    }
}

}  // namespace

Q_DECLARE_METATYPE(NativeKey)

class TestKeySymbols : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { quiet_offscreen_warnings(); }
    void letters_data();
    void letters();
    void platforms_data();
    void platforms();

private:
    QTemporaryDir scratch_dir_{QStringLiteral("/tmp/ravo-test-XXXXXX")};
};

void TestKeySymbols::letters_data() {
    QTest::addColumn<bool>("keysyms");
    QTest::addColumn<NativeKey>("key");
    QTest::addColumn<bool>("insert");        // i switched to insert mode
    QTest::addColumn<QStringList>("shown");  // Control+e asked whether to clear

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const QStringList no_dialog;
    const QStringList asked{
        u"question|Empty content?|Are you sure you want to clear the content?"_s};

    QTest::newRow("i") << true << NativeKey{Qt::Key_I, none, "i", code_i, 'i', 0} << true
                       << no_dialog;
    QTest::newRow("Shift+i")
        << true << NativeKey{Qt::Key_I, Qt::ShiftModifier, "I", code_i, 'I', shift_mask} << false
        << no_dialog;
    QTest::newRow("i with Caps Lock on")
        << true << NativeKey{Qt::Key_I, none, "I", code_i, 'I', lock_mask} << false << no_dialog;
    QTest::newRow("Control+e")
        << true << NativeKey{Qt::Key_E, Qt::ControlModifier, "\x05", code_e, 'e', control_mask}
        << false << asked;
    QTest::newRow("Control+e with Caps Lock on")
        << true
        << NativeKey{Qt::Key_E, Qt::ControlModifier, "\x05", code_e, 'E', control_mask | lock_mask}
        << false << no_dialog;
    // Windows reports the same virtual key, 0x49, for i and I: never read as a symbol.
    QTest::newRow("i where the native key is no key symbol")
        << false << NativeKey{Qt::Key_I, none, "i", 0x17, 0x49, 0} << true << no_dialog;
}

// With the keyboard focus on the window, as at start.
void TestKeySymbols::letters() {
    QFETCH(bool, keysyms);
    QFETCH(NativeKey, key);
    QFETCH(bool, insert);
    QFETCH(QStringList, shown);

    const QString tmp_file = scratch_source_path(QStringLiteral("Linux"), {}, scratch_dir_.path());
    EditorState state = start_state(QStringLiteral("Linux"), {}, tmp_file);
    state.keysyms = keysyms;
    EditorWindow window(state);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ScriptedDialogs script;  // the question is answered Cancel

    press(window, key);

    QCOMPARE(window.state().insert, insert);
    QCOMPARE(script.shown, shown);
    const QString placeholder = QString::fromUtf16(placeholder_text);
    QCOMPARE(window.input_text()->text(), insert ? QString() : placeholder);
}

void TestKeySymbols::platforms_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("keysyms");
    QTest::newRow("X11") << "xcb" << true;
    QTest::newRow("Wayland") << "wayland" << true;
    QTest::newRow("Wayland with EGL") << "wayland-egl" << true;
    QTest::newRow("offscreen") << "offscreen" << false;
    QTest::newRow("Windows") << "windows" << false;
    QTest::newRow("macOS") << "cocoa" << false;
}

void TestKeySymbols::platforms() {
    QFETCH(QString, platform);
    QFETCH(bool, keysyms);
    QCOMPARE(native_keys_are_keysyms(platform), keysyms);
}

QTEST_MAIN(TestKeySymbols)
#include "test_key_symbols.moc"
