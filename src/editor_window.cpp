#include "editor_window.h"

#include "build_run.h"
#include "code_editor.h"
#include "dialogs.h"
#include "running_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <exception>
#include <utility>

namespace {

const QString label_background = QStringLiteral("#F3F3F3");
// The text colour of Qt's light palette. The boxes stay light under a dark desktop theme,
// whose own light text would all but vanish on them.
const QString label_text = QStringLiteral("#000000");

QFont family_font(const QString &family, int point_size) {
    QFont font;
    font.setFamilies({family});  // one name, commas and all, not a list to choose from
    font.setPointSize(point_size);
    return font;
}

QLabel *make_label(const QString &text, const QFont &font, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, QColor(label_background));
    palette.setColor(QPalette::WindowText, QColor(label_text));
    label->setPalette(palette);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

}  // namespace

void report_failure(const char *name, const QString &what) {
    std::fprintf(stderr, "ravo: %s: %s\n", name, qPrintable(what));
    std::fflush(stderr);
}

void run_guarded(const char *name, const std::function<void()> &handler) {
    try {
        handler();
    } catch (const std::exception &e) {
        report_failure(name, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        report_failure(name, QStringLiteral("unknown failure"));
    }
}

EditorState start_state(const QString &os_system, const QString &os_user,
                        const QString &tmp_file) {
    EditorState state;
    state.font = QStringLiteral("Arial, Microsoft YaHei, Noto Sans");
    state.font_size = 16;
    state.os_system = os_system;
    state.os_user = os_user;
    state.tmp_file = tmp_file;
    state.tmp_v = QString();
    state.insert = false;
    state.full_edit = false;
    state.user_input = QString();
    state.native_keys = native_keys_of(QGuiApplication::platformName());
    return state;
}

QSize start_size(const QSize &available, const QMargins &frame) {
    return QSize(1400, 1100).boundedTo(available.shrunkBy(frame));
}

EditorWindow::EditorWindow(EditorState state) : state_(std::move(state)) {
    apply_window_settings();
    create_widgets();
    show_placeholder();
    install_key_map();
}

void EditorWindow::apply_window_settings() {
    setWindowTitle(QStringLiteral("RAVO | ") + state_.os_system);
    // The window manager's frame is known only once the window is on the screen.
    unframed_size_ = start_size(screen()->availableGeometry().size(), QMargins());
    resize(unframed_size_);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#FFFFFF")));
    setPalette(palette);
}

// The frame is there by the first expose; the window is then made smaller once if it
// does not fit with it. A window that fits keeps its size and never moves.
void EditorWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (unframed_size_.isValid()) windowHandle()->installEventFilter(this);
}

void EditorWindow::fit_frame_to_screen() {
    QWindow *window = windowHandle();
    if (!window->isExposed()) return;
    window->removeEventFilter(this);
    const QSize unframed = std::exchange(unframed_size_, QSize());
    if (size() != unframed || windowState() != Qt::WindowNoState) return;  // changed since
    const QSize fitted = start_size(screen()->availableGeometry().size(), window->frameMargins());
    if (fitted != size()) resize(fitted);
}

void EditorWindow::create_widgets() {
    title_label_ = make_label(QStringLiteral("RAVO 0.1.0723 | ") + state_.os_system,
                              family_font(state_.font, 18), this);
    model_ = make_label(QStringLiteral("--PREVIEW--"), family_font(state_.font, 12), this);
    word_num_ = make_label(QStringLiteral("0"), family_font(state_.font, 12), this);
    word_num_->setFixedWidth(10 * word_num_->fontMetrics().horizontalAdvance(u'0') +
                             word_num_->contentsMargins().left() +
                             word_num_->contentsMargins().right());
    input_text_ = new CodeEditor(this);
    apply_editor_font();

    // Each widget's space above and below adds to its neighbour's, as stacked widgets do.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(10);
    layout->addWidget(title_label_, 0, Qt::AlignHCenter);
    layout->addSpacing(20 + 5);
    layout->addWidget(model_, 0, Qt::AlignHCenter);
    layout->addSpacing(10 + 10);
    layout->addWidget(word_num_, 0, Qt::AlignHCenter);
    layout->addSpacing(10 + 10);
    auto *editor_row = new QHBoxLayout;
    editor_row->setContentsMargins(10, 0, 10, 0);
    editor_row->addWidget(input_text_, 0, Qt::AlignHCenter | Qt::AlignTop);
    layout->addLayout(editor_row, 1);
    layout->addSpacing(10);
}

void EditorWindow::show_placeholder() {
    input_text_->setPlainText(QString::fromUtf16(placeholder_text));
    input_text_->setReadOnly(true);
    placeholder_kept_ = true;
}

void EditorWindow::apply_editor_font() {
    input_text_->setFont(family_font(state_.font, state_.font_size));
}

// ---- edit modes and content tracking

void EditorWindow::on_insert() {
    const QString insert_text = input_text_->text();
    if (state_.insert) return;
    state_.insert = true;
    placeholder_kept_ = false;
    input_text_->setReadOnly(false);
    model_->setText(QStringLiteral("--INSERT--"));
    if (insert_text == placeholder_text) input_text_->clear();
}

void EditorWindow::off_insert() {
    if (!state_.insert) return;
    state_.insert = false;
    input_text_->setReadOnly(true);
    model_->setText(QStringLiteral("--PREVIEW--"));
}

void EditorWindow::update_input() {
    input_text_->update_copy(state_.user_input);
    word_num_->setText(QString::number(count_code_points(state_.user_input)));
}

void EditorWindow::clear() {
    if (!dialogs().question(this, QStringLiteral("Empty content?"),
                            QStringLiteral("Are you sure you want to clear the content?")))
        return;
    input_text_->clear();
    state_.user_input.clear();
}

// ---- compile and run

void EditorWindow::run_code() {
    RunOutcome outcome = compile_and_run_watched();
    const QString error_title = QStringLiteral("Error");
    if (outcome.kind == RunOutcome::Kind::NothingToCompile) {
        dialogs().own_error(this, error_title, QStringLiteral("No code to compile!"));
        return;
    }
    state_.tmp_v = scratch_executable_path(state_.tmp_file);
    if (outcome.kind == RunOutcome::Kind::Aborted) {
        // The scratch files stay for the next compile's cleanup.
        report_failure("run_code", outcome.failure);
        return;
    }
    if (outcome.kind == RunOutcome::Kind::RunSucceeded)
        dialogs().information(this, QStringLiteral("RAVO-run"), outcome.text);
    else
        dialogs().error(this, error_title, outcome.text.prepend(QStringLiteral("Error info:\n")));
    run_code_tmp();
}

// The running window and the busy cursor are gone again before the outcome is shown.
RunOutcome EditorWindow::compile_and_run_watched() {
    RunWatch running(this);
    RunOutcome outcome =
        compile_and_run(input_text_->text(), state_.tmp_file,
                        [&running](const QString &what) { return running.watch(what); });
    state_.tmp_file = outcome.tmp_file;  // in a new directory where the old was not ours
    return outcome;
}

void EditorWindow::run_code_tmp() {
    // A directory that is no longer the editor's own is not cleaned: the files went with
    // it, or what is there now is someone else's.
    const ScratchSource source = checked_scratch_source(state_.tmp_file);
    if (source.tmp_file.isEmpty()) return report_failure("run_code_tmp", source.failure);
    state_.tmp_file = source.tmp_file;
    state_.tmp_v = scratch_executable_path(state_.tmp_file);
    if (const auto report = remove_scratch_files(state_.tmp_file))
        dialogs().own_error(this, QStringLiteral("Error"), QStringLiteral("Error info:\n") + *report);
}
