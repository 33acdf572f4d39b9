// The letter bindings read the key symbol where the platform gives one as the native
// virtual key (X11 and Wayland), and Qt's Windows modifier flags on Windows. The events
// here carry what each sends with them: on X11 key code, key symbol and modifier mask;
// on Windows scan code, virtual key and Qt's flags for the modifiers and Caps Lock. What
// is read is the window's state, not the name of the platform these tests run on.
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
// The keys that type a colon: ; with Shift (US), . with Shift (German), the same key
// alone (French, where ; is on the US comma key); and the key symbols of both marks.
constexpr quint32 code_semicolon = 47, code_period = 60, code_comma = 59;
constexpr quint32 sym_colon = 0x3a, sym_semicolon = 0x3b;
constexpr quint32 scan_semicolon = 0x27, vk_oem_1 = 0xba, scan_period = 0x34, vk_oem_period = 0xbe;
constexpr quint32 shift_mask = 1, lock_mask = 2, control_mask = 4;
// Windows scan codes and virtual keys (one per key, whatever the case), Qt's flags.
constexpr quint32 scan_i = 0x17, scan_e = 0x12, vk_i = 0x49, vk_e = 0x45;
constexpr quint32 scan_f5 = 0x3f, vk_f5 = 0x74;
constexpr quint32 win_shift = 0x1, win_control = 0x2, win_alt = 0x4, win_caps_lock = 0x100;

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
Q_DECLARE_METATYPE(NativeKeys)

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
    QTest::addColumn<NativeKeys>("native");
    QTest::addColumn<NativeKey>("key");
    QTest::addColumn<bool>("insert");        // i switched to insert mode
    QTest::addColumn<QStringList>("shown");  // Control+e asked whether to clear

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const NativeKeys x11 = NativeKeys::KeySymbols, win = NativeKeys::Windows;
    const QStringList no_dialog;
    const QStringList asked{
        u"question|Empty content?|Are you sure you want to clear the content?"_s};

    QTest::newRow("i") << x11 << NativeKey{Qt::Key_I, none, "i", code_i, 'i', 0} << true
                       << no_dialog;
    QTest::newRow("Shift+i")
        << x11 << NativeKey{Qt::Key_I, Qt::ShiftModifier, "I", code_i, 'I', shift_mask} << false
        << no_dialog;
    QTest::newRow("i with Caps Lock on")
        << x11 << NativeKey{Qt::Key_I, none, "I", code_i, 'I', lock_mask} << false << no_dialog;
    QTest::newRow("Control+e")
        << x11 << NativeKey{Qt::Key_E, Qt::ControlModifier, "\x05", code_e, 'e', control_mask}
        << false << asked;
    QTest::newRow("Control+e with Caps Lock on")
        << x11
        << NativeKey{Qt::Key_E, Qt::ControlModifier, "\x05", code_e, 'E', control_mask | lock_mask}
        << false << no_dialog;
    // Windows reports the same virtual key, 0x49, for i and I: never read as a symbol.
    QTest::newRow("i where the native key is no key symbol")
        << NativeKeys::None << NativeKey{Qt::Key_I, none, "i", scan_i, vk_i, 0} << true
        << no_dialog;
    QTest::newRow("Windows: i") << win << NativeKey{Qt::Key_I, none, "i", scan_i, vk_i, 0}
                                << true << no_dialog;
    QTest::newRow("Windows: Shift+i")
        << win << NativeKey{Qt::Key_I, Qt::ShiftModifier, "I", scan_i, vk_i, win_shift} << false
        << no_dialog;
    QTest::newRow("Windows: i with Caps Lock on")
        << win << NativeKey{Qt::Key_I, none, "I", scan_i, vk_i, win_caps_lock} << false
        << no_dialog;
    QTest::newRow("Windows: Shift+i with Caps Lock on types i")
        << win
        << NativeKey{Qt::Key_I, Qt::ShiftModifier, "i", scan_i, vk_i, win_shift | win_caps_lock}
        << true << no_dialog;
    QTest::newRow("Windows: Control+e")
        << win << NativeKey{Qt::Key_E, Qt::ControlModifier, "\x05", scan_e, vk_e, win_control}
        << false << asked;
    QTest::newRow("Windows: Control+e with Caps Lock on")
        << win
        << NativeKey{Qt::Key_E, Qt::ControlModifier, "\x05", scan_e, vk_e,
                     win_control | win_caps_lock}
        << false << no_dialog;
    QTest::newRow("Windows: Alt+F5 opens the prompt only")
        << win << NativeKey{Qt::Key_F5, Qt::AltModifier, "", scan_f5, vk_f5, win_alt} << false
        << QStringList{u"line_query|run-command|Run this command: "_s};

    // The colon is matched as the character typed, on whichever key the layout has it.
    const QStringList colon_prompt{u"line_query|run-command|Run this command: |:"_s};
    QTest::newRow("US: Shift+; opens the prompt with a colon")
        << x11 << NativeKey{Qt::Key_Colon, Qt::ShiftModifier, ":", code_semicolon, sym_colon, shift_mask}
        << false << colon_prompt;
    QTest::newRow("German: Shift+. opens the prompt with a colon")
        << x11 << NativeKey{Qt::Key_Colon, Qt::ShiftModifier, ":", code_period, sym_colon, shift_mask}
        << false << colon_prompt;
    QTest::newRow("French: the colon key opens the prompt with a colon")
        << x11 << NativeKey{Qt::Key_Colon, none, ":", code_period, sym_colon, 0} << false
        << colon_prompt;
    QTest::newRow("US: ; alone opens nothing")
        << x11 << NativeKey{Qt::Key_Semicolon, none, ";", code_semicolon, sym_semicolon, 0}
        << false << no_dialog;
    QTest::newRow("French: ; opens nothing")
        << x11 << NativeKey{Qt::Key_Semicolon, none, ";", code_comma, sym_semicolon, 0} << false
        << no_dialog;
    QTest::newRow("Windows: Shift+; opens the prompt with a colon")
        << win << NativeKey{Qt::Key_Colon, Qt::ShiftModifier, ":", scan_semicolon, vk_oem_1, win_shift}
        << false << colon_prompt;
    QTest::newRow("Windows, German: Shift+. opens the prompt with a colon")
        << win << NativeKey{Qt::Key_Colon, Qt::ShiftModifier, ":", scan_period, vk_oem_period, win_shift}
        << false << colon_prompt;
}

// With the keyboard focus on the window, as at start.
void TestKeySymbols::letters() {
    QFETCH(NativeKeys, native);
    QFETCH(NativeKey, key);
    QFETCH(bool, insert);
    QFETCH(QStringList, shown);

    const QString tmp_file = scratch_source_path(QStringLiteral("Linux"), {}, scratch_dir_.path());
    EditorState state = start_state(QStringLiteral("Linux"), {}, tmp_file);
    state.native_keys = native;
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
    QTest::addColumn<NativeKeys>("native");
    QTest::newRow("X11") << "xcb" << NativeKeys::KeySymbols;
    QTest::newRow("Wayland") << "wayland" << NativeKeys::KeySymbols;
    QTest::newRow("Wayland with EGL") << "wayland-egl" << NativeKeys::KeySymbols;
    QTest::newRow("offscreen") << "offscreen" << NativeKeys::None;
    QTest::newRow("Windows") << "windows" << NativeKeys::Windows;
    QTest::newRow("macOS") << "cocoa" << NativeKeys::None;
}

void TestKeySymbols::platforms() {
    QFETCH(QString, platform);
    QFETCH(NativeKeys, native);
    QCOMPARE(native_keys_of(platform), native);
}

QTEST_MAIN(TestKeySymbols)
#include "test_key_symbols.moc"
