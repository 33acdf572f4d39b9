// The main window: its four widgets, the key map, the edit modes, content tracking,
// compile-and-run, the prompt and the view controls.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class CodeEditor;
struct RunOutcome;
struct ShellReply;
class QLabel;
class QKeyEvent;

// What a key event's native fields carry, by platform.
enum class NativeKeys {
    None,        // nothing the key map reads (offscreen, macOS)
    KeySymbols,  // the native virtual key is the XKB key symbol (X11, Wayland)
    Windows,     // the native modifiers hold Qt's Windows flags, Caps Lock among them
};

// What the handlers share; it lives as long as the window.
struct EditorState {
    QString font;          // font family of every widget: one name, commas included
    int font_size = 16;    // the editor's current font size, in points
    QString os_system;     // the system's name for itself, shown in both titles
    QString os_user;       // login name; only the Windows scratch path uses it
    QString tmp_file;      // scratch source file, fixed at start-up
    QString tmp_v;         // scratch executable: tmp_file less ".c"; "" until first used
    bool insert = false;   // true in insert mode, false in preview mode
    bool full_edit = false;  // true after F11 put the window into full-screen
    QString user_input;    // content snapshot: the editor's text at the last key release
    NativeKeys native_keys = NativeKeys::None;  // what the key map reads from key events
};

// The state every start begins with: the fixed settings, in preview mode, with nothing
// typed; the system's identity and the scratch source path come from start-up.
EditorState start_state(const QString &os_system, const QString &os_user,
                        const QString &tmp_file);

// What the platform of that name puts into a key event's native fields.
NativeKeys native_keys_of(QStringView platform);

// The window's size at start: 1400x1100 where that, with the window manager's frame
// around it, fits into the screen's available area; otherwise as much of it as fits.
QSize start_size(const QSize &available, const QMargins &frame);

class EditorWindow : public QWidget {
    Q_OBJECT
public:
    explicit EditorWindow(EditorState state);

    const EditorState &state() const { return state_; }
    CodeEditor *input_text() const { return input_text_; }
    QLabel *title_label() const { return title_label_; }
    QLabel *model() const { return model_; }
    QLabel *word_num() const { return word_num_; }

    // The handlers of the key map.
    void on_insert();
    void off_insert();
    void update_input();
    void clear();
    void run_code();
    void order();
    void order_colon();
    void font_size_enlarge();
    void font_size_de();
    void full_edited();

    // Bound to no key.
    void run_code_tmp();
    void save_file();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply_window_settings();
    void fit_frame_to_screen();
    void create_widgets();
    void show_placeholder();
    void install_key_map();
    void dispatch_key(const QKeyEvent &event);
    bool dispatch_wheel(QEvent *event);
    void ask_order(const QString &typed);
    void apply_editor_font();
    QString text_to_save();
    RunOutcome compile_and_run_watched();
    ShellReply run_shell_watched(const QString &command_line);

    EditorState state_;
    QLabel *title_label_ = nullptr;   // heading label
    QLabel *model_ = nullptr;         // mode label
    QLabel *word_num_ = nullptr;      // character counter
    CodeEditor *input_text_ = nullptr;
    int wheel_delta_ = 0;             // wheel turn not yet worth a whole notch
    QSize unframed_size_;             // start size chosen without the frame; empty once fitted
    bool placeholder_kept_ = false;   // the start-up placeholder, insert mode never entered
};

// Runs one handler; a failure it did not report itself ends it with one line on the
// standard error stream, so nothing ever escapes into the event loop.
void run_guarded(const char *name, const std::function<void()> &handler);

// One line on the standard error stream for a failure that no dialog shows.
void report_failure(const char *name, const QString &what);
