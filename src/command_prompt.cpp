#include "command_prompt.h"

#include "child_run.h"
#include "dialogs.h"
#include "editor_window.h"
#include "running_window.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int most_link_hops = 40;  // as many as the kernel follows before giving up

std::optional<QString> failure(const QString &path, const QFileDevice &file) {
    return path + QStringLiteral(": ") + file.errorString();
}

// Unbuffered writes, each short one followed by another, so that a failure comes back
// from the system with its reason.
bool write_all(QFileDevice &file, const QByteArray &bytes) {
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

// The file a path names once every symbolic link on it is followed; it need not exist.
QString follow_links(const QString &path) {
    QFileInfo info(path);
    for (int hops = 0; hops < most_link_hops && info.isSymLink(); ++hops)
        info.setFile(info.symLinkTarget());
    return info.filePath();
}

// The replacement takes over the old file's mode bits, and its owner where the user may
// give files away (root); anyone else's file becomes the user's, as a new one would.
void keep_owner_and_mode(int fd, const struct stat &old) {
    [[maybe_unused]] const int owner_kept = ::fchown(fd, old.st_uid, old.st_gid);
    ::fchmod(fd, old.st_mode & 07777);
}

// Through a temporary file beside the target and a rename, so a write that fails half-way
// leaves the old file whole; in place only where no temporary file can be made there.
std::optional<QString> replace_file(const QString &path, const QString &target,
                                    const QByteArray &bytes, const struct stat *old) {
    QSaveFile file(target);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::Text))
        return failure(path, file);
    if (old) keep_owner_and_mode(file.handle(), *old);
    if (!write_all(file, bytes) || !file.commit()) return failure(path, file);
    return std::nullopt;
}

// A FIFO or a device must stay what it is: renaming a regular file over it would
// replace it, even /dev/null when running as root.
std::optional<QString> write_in_place(const QString &path, const QString &target,
                                      const QByteArray &bytes) {
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered |
                   QIODevice::Text))
        return failure(path, file);
    if (!write_all(file, bytes)) return failure(path, file);
    return std::nullopt;
}

}  // namespace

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

std::optional<QString> save_text(const QString &path, const QString &text) {
    const QString target = follow_links(path);
    const QByteArray bytes = text.toUtf8();
    struct stat old;
    if (::lstat(QFile::encodeName(target).constData(), &old) != 0)
        return replace_file(path, target, bytes, nullptr);
    if (S_ISREG(old.st_mode)) return replace_file(path, target, bytes, &old);
    return write_in_place(path, target, bytes);
}

void EditorWindow::order() {
    const std::optional<QString> order_input = dialogs().line_query(
        this, QStringLiteral("run-command"), QStringLiteral("Run this command: "));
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
        dialogs().line_query(this, QStringLiteral("Save File?"), QStringLiteral("Path:"));
    if (!input_path || input_path->isEmpty()) return;
    if (const auto report = save_text(*input_path, state_.user_input))
        dialogs().error(this, QStringLiteral("Error"), QStringLiteral("Error info:\n") + *report);
}
