#include "command_prompt.h"

#include "build_run.h"  // placeholder_text
#include "child_run.h"
#include "code_editor.h"
#include "dialogs.h"
#include "editor_window.h"
#include "running_window.h"

PromptCommand classify_answer(const std::optional<QString> &answer) {
    if (!answer || answer->isEmpty()) return PromptCommand::Nothing;
    if (*answer == u":wq") return PromptCommand::Save;
    if (*answer == u":q") return PromptCommand::Quit;
    if (*answer == u":run") return PromptCommand::Run;
    return PromptCommand::Shell;
}

ShellReply run_prompt_command(const QString &command_line, const ChildWatch &watch) {
    ChildResult shell = run_shell(command_line, watch);
    ChildTexts texts = read_texts(shell, QStringLiteral("the shell"));
    if (texts.failure) return {ShellReply::Kind::Aborted, *texts.failure};
    if (shell.succeeded()) return {ShellReply::Kind::Output, std::move(texts.out)};
    return {ShellReply::Kind::ErrorOutput, std::move(texts.err)};
}

void EditorWindow::order() { ask_order(QString()); }

// The colon that opened the prompt is the first character of its commands: it stands in
// the line already, and a shell command is typed after deleting it.
void EditorWindow::order_colon() { ask_order(QStringLiteral(":")); }

void EditorWindow::ask_order(const QString &typed) {
    const std::optional<QString> order_input = dialogs().line_query(
        this, QStringLiteral("run-command"), QStringLiteral("Run this command: "), typed);
    switch (classify_answer(order_input)) {
    case PromptCommand::Nothing: return;
    case PromptCommand::Save: save_file(); return;
    case PromptCommand::Quit:
        // The last window closed ends the event loop with status 0.
        if (dialogs().question(this, QStringLiteral("Confirm Exit?"),
                               QStringLiteral("Do you want to exit?")))
            close();
        return;
    case PromptCommand::Run: run_code(); return;
    case PromptCommand::Shell: break;
    }
    const ShellReply reply = run_shell_watched(*order_input);
    const QString title = QStringLiteral("from Shell");
    switch (reply.kind) {
    case ShellReply::Kind::Output: dialogs().information(this, title, reply.text); return;
    case ShellReply::Kind::ErrorOutput: dialogs().error(this, title, reply.text); return;
    case ShellReply::Kind::Aborted: report_failure("order", reply.text); return;
    }
}

// The running window and the busy cursor are gone again before the reply is shown.
ShellReply EditorWindow::run_shell_watched(const QString &command_line) {
    RunWatch running(this);
    return run_prompt_command(command_line, running.watch(command_line));
}

void EditorWindow::save_file() {
    const std::optional<QString> input_path =
        dialogs().line_query(this, QStringLiteral("Save File?"), QStringLiteral("Path:"), {});
    if (!input_path || input_path->isEmpty()) return;
    const auto failure = save_text(*input_path, text_to_save());
    if (!failure) return;
    // A FIFO that nobody reads goes as a failure the handler does not report itself: one
    // line on standard error and no dialog.
    if (failure->no_reader) return report_failure("save_file", failure->report);
    dialogs().own_error(this, QStringLiteral("Error"),
                        QStringLiteral("Error info:\n") + failure->report);
}

// What the window shows: text pasted with the mouse or dropped came with no key release,
// so the snapshot and the counter are brought up to date as a key release would. The
// start-up placeholder, never edited, is no text of the user's and saves as nothing.
QString EditorWindow::text_to_save() {
    if (placeholder_kept_ && input_text_->text() == placeholder_text) return QString();
    update_input();
    return state_.user_input;
}
