// The key map: which key or pointer event calls which handler, as one table each.
// A binding on the whole window fires after the focused widget's own handling.
#include "editor_window.h"

#include "code_editor.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

// X11 and Wayland both hand over the XKB key symbol as the native virtual key; Windows
// puts its virtual key code there, the same for i and I, and its own modifier flags into
// the native modifiers.
NativeKeys native_keys_of(QStringView platform) {
    if (platform == u"xcb" || platform.startsWith(u"wayland")) return NativeKeys::KeySymbols;
    if (platform == u"windows") return NativeKeys::Windows;
    return NativeKeys::None;
}

namespace {

constexpr quint32 windows_caps_lock = 0x100;  // Qt's Windows native modifier flag

// A key symbol tells a lower-case letter from a capital one whatever the modifiers are,
// and for a Latin letter it is the letter's code. On Windows the letter is lower case
// when Shift and Caps Lock are both up or both down, also with Control held, whose
// text is a control character. Without either, the key code and the text decide: Shift
// or a capital letter typed rules the key out.
bool is_letter(const QKeyEvent &e, NativeKeys native, char letter) {
    if (native == NativeKeys::KeySymbols && e.nativeVirtualKey() != 0)
        return e.nativeVirtualKey() == quint32(letter);
    if (e.key() != Qt::Key_A + (letter - 'a')) return false;
    const bool shift = e.modifiers() & Qt::ShiftModifier;
    if (native == NativeKeys::Windows && e.nativeModifiers() != 0)
        return shift == bool(e.nativeModifiers() & windows_caps_lock);
    const QString upper = QString(QChar(letter)).toUpper();
    return !shift && e.text() != upper;
}

bool is_i(const QKeyEvent &e, NativeKeys native) { return is_letter(e, native, 'i'); }
bool is_escape(const QKeyEvent &e, NativeKeys) { return e.key() == Qt::Key_Escape; }
bool is_alt_f5(const QKeyEvent &e, NativeKeys) {
    return e.key() == Qt::Key_F5 && (e.modifiers() & Qt::AltModifier);
}
// The character, not the key: Shift+; on a US keyboard, Shift+. on a German one, that
// same key alone on a French one.
bool is_colon(const QKeyEvent &e, NativeKeys) { return e.text() == u":"; }
bool is_control_e(const QKeyEvent &e, NativeKeys native) {
    return (e.modifiers() & Qt::ControlModifier) && is_letter(e, native, 'e');
}
bool is_f5(const QKeyEvent &e, NativeKeys) {
    return e.key() == Qt::Key_F5 && !(e.modifiers() & Qt::AltModifier);
}
bool is_f11(const QKeyEvent &e, NativeKeys) { return e.key() == Qt::Key_F11; }

enum class Mode {
    Any,      // fires in both modes
    Preview,  // fires in preview mode only; in insert mode the key is text
};

struct KeyBinding {
    bool (*matches)(const QKeyEvent &, NativeKeys native);
    Mode mode;
    void (EditorWindow::*handler)();
    const char *name;
};

// In the order start-up installs them; the first that matches fires. The desktops of
// GNOME, Cinnamon and MATE take Alt+F5 for themselves: the colon is the prompt's key
// that no desktop takes.
const KeyBinding key_map[] = {
    {is_i, Mode::Any, &EditorWindow::on_insert, "on_insert"},
    {is_escape, Mode::Any, &EditorWindow::off_insert, "off_insert"},
    {is_alt_f5, Mode::Any, &EditorWindow::order, "order"},
    {is_colon, Mode::Preview, &EditorWindow::order_colon, "order"},
    {is_control_e, Mode::Any, &EditorWindow::clear, "clear"},
    {is_f5, Mode::Any, &EditorWindow::run_code, "run_code"},
    {is_f11, Mode::Any, &EditorWindow::full_edited, "full_edited"},
};

struct WheelBinding {
    int direction;  // +1 for the wheel turned up (pointer button 4), -1 for down (5)
    void (EditorWindow::*handler)();
    const char *name;
};

const WheelBinding wheel_map[] = {
    {+1, &EditorWindow::font_size_enlarge, "font_size_enlarge"},
    {-1, &EditorWindow::font_size_de, "font_size_de"},
};

constexpr int wheel_notch = 120;  // angle delta of one classic wheel notch

}  // namespace

void EditorWindow::install_key_map() {
    connect(input_text_, &CodeEditor::key_pressed, this,
            [this](QKeyEvent *event) { dispatch_key(*event); });
    connect(input_text_, &CodeEditor::key_released, this,
            [this](QKeyEvent *) { run_guarded("update_input", [this] { update_input(); }); });
    // Wheel events go to the widget under the pointer. The labels leave them to the
    // window; the editor's viewport and scroll bar would use them, so they are watched.
    for (QWidget *widget : {static_cast<QWidget *>(this), input_text_->viewport(),
                            static_cast<QWidget *>(input_text_->verticalScrollBar())})
        widget->installEventFilter(this);
}

void EditorWindow::dispatch_key(const QKeyEvent &event) {
    for (const KeyBinding &binding : key_map) {
        if (binding.mode == Mode::Preview && state_.insert) continue;
        if (!binding.matches(event, state_.native_keys)) continue;
        run_guarded(binding.name, [this, &binding] { (this->*binding.handler)(); });
        return;
    }
}

// Keys reach the window itself when no widget has the keyboard focus.
void EditorWindow::keyPressEvent(QKeyEvent *event) {
    dispatch_key(*event);
    event->accept();
}

bool EditorWindow::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Wheel) return dispatch_wheel(event);
    if (event->type() == QEvent::Expose && watched == windowHandle()) fit_frame_to_screen();
    return QWidget::eventFilter(watched, event);
}

// Control with the wheel zooms, one step per notch, with fine-grained wheels adding up
// their turns; a turn the other way starts afresh, so it is never eaten by the part
// turned before. The editor never sees these events, so its own zoom (read-only text
// areas zoom themselves) cannot drift from the font size kept here.
bool EditorWindow::dispatch_wheel(QEvent *event) {
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier)) return false;
    const int turn = wheel->angleDelta().y();
    if ((turn > 0 && wheel_delta_ < 0) || (turn < 0 && wheel_delta_ > 0)) wheel_delta_ = 0;
    wheel_delta_ += turn;
    while (wheel_delta_ >= wheel_notch || wheel_delta_ <= -wheel_notch) {
        const int direction = wheel_delta_ > 0 ? +1 : -1;
        wheel_delta_ -= direction * wheel_notch;
        for (const WheelBinding &binding : wheel_map)
            if (binding.direction == direction)
                run_guarded(binding.name, [this, &binding] { (this->*binding.handler)(); });
    }
    wheel->accept();
    return true;
}
