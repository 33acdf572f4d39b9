/*
 * Turns the editor's text into a compiled and finished program, reporting the result as a
 * RunOutcome and not by showing anything. compile_and_run trims the text, settles which scratch
 * directory to use, then hands over to build_and_run, which writes the source, runs gcc and, if
 * that succeeds, runs the executable. The two share no state: the source path is passed along, the
 * executable's path is derived from it each time, and the outcome carries back the path used.
 * remove_scratch_files must therefore be given that returned path, since the directory may have
 * changed.
 */
#include "build_run.h"

#include "files.h"
#include "scratch_dir.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace {

// Judges one UTF-16 unit at a time. A no-break space counts as a space separator and is trimmed; a
// zero-width space is a format character and stays.
bool is_trimmed_space(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x1F) || u == 0x85) return true;
    switch (c.category()) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return false;
    }
}

// Leaves tmp_file empty; compile_and_run fills it in.
RunOutcome aborted(const QString &failure) {
    return {RunOutcome::Kind::Aborted, {}, failure, {}};
}

// Writes the content as UTF-8 with no byte-order mark, the system's line breaks and
// nothing appended.
std::optional<QString> write_source(const QString &path, const QString &content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    const QByteArray bytes = content.toUtf8();
    // The file is buffered, so a full disk may show only at the flush; without it gcc could read a
    // truncated source.
    if (file.write(bytes) != bytes.size() || !file.flush())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

std::optional<QString> remove_if_present(const QString &path) {
    const std::optional<FileFailure> failure = remove_file_if_present(path);
    if (!failure) return std::nullopt;
    // Message and path go in through one arg call, so a "%1" inside either is not taken for a
    // place marker.
    return QStringLiteral("Cannot remove a scratch file\n"
                          "  in run_code_tmp, while cleaning up after a compile\n"
                          "error %1 (%2): %3\n")
        .arg(failure->error)
        .arg(failure->message, path);
}

// Writes the content, compiles it and runs what gcc made.
RunOutcome build_and_run(const QString &content, const QString &tmp_file,
                         const WatchFactory &watch_for) {
    // Calling an empty std::function throws, so without a factory each child gets a default watch.
    const auto watch = [&watch_for](const QString &what) {
        return watch_for ? watch_for(what) : ChildWatch();
    };
    if (auto failure = write_source(tmp_file, content)) return aborted(*failure);

    const QString tmp_v = scratch_executable_path(tmp_file);
    ChildResult gcc = run_child({QStringLiteral("gcc"), tmp_file, QStringLiteral("-o"), tmp_v},
                                watch(QStringLiteral("gcc")));
    // Read failures are handled before the exit status, so they end as Aborted and not as a
    // compile error.
    ChildTexts gcc_texts = read_texts(gcc, QStringLiteral("gcc"));
    if (gcc_texts.failure) return aborted(*gcc_texts.failure);
    if (!gcc.succeeded())
        return {RunOutcome::Kind::CompileFailed, std::move(gcc_texts.err), {}, {}};

    // The lookup checks which file exists, so it has to follow gcc's success.
    ChildResult program = run_child({built_program(tmp_v)}, watch(QStringLiteral("the program")));
    ChildTexts texts = read_texts(program, QStringLiteral("the program"));
    if (texts.failure) return aborted(*texts.failure);
    if (!program.succeeded()) return {RunOutcome::Kind::RunFailed, std::move(texts.err), {}, {}};
    return {RunOutcome::Kind::RunSucceeded, std::move(texts.out), {}, {}};
}

}  // namespace

QString scratch_source_path(const QString &os_system, const QString &os_user,
                            const QString &private_dir) {
    if (os_system == u"Windows")
        return QStringLiteral("C:/Users/") + os_user + QStringLiteral("/AppData/Local/tmp/ravo.c");
    return private_dir + QStringLiteral("/ravo.c");
}

ScratchSource checked_scratch_source(const QString &tmp_file) {
    const QFileInfo source(tmp_file);
    const ScratchDir dir = checked_scratch_dir(source.path());
    if (dir.path.isEmpty())
        return {{}, QStringLiteral("cannot make a new scratch directory: ") + dir.error};
    return {dir.path == source.path() ? tmp_file : dir.path + u'/' + source.fileName(), {}};
}

// The source name must end in ".c": any other comes back unchanged, and gcc's output would then be
// its own input.
QString scratch_executable_path(const QString &tmp_file) {
    return tmp_file.endsWith(u".c") ? tmp_file.chopped(2) : tmp_file;
}

QString built_program(const QString &tmp_v) {
    const QString suffixed = tmp_v + executable_suffix();
    // With an empty suffix both names are equal and the disk is not consulted.
    return suffixed != tmp_v && QFileInfo::exists(suffixed) ? suffixed : tmp_v;
}

QString trim_content(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && is_trimmed_space(text[begin])) ++begin;
    while (end > begin && is_trimmed_space(text[end - 1])) --end;
    // For " a b\n", begin is 1 and end 4, giving "a b"; all-blank text leaves both at the end and
    // gives an empty string.
    return text.mid(begin, end - begin);
}

RunOutcome compile_and_run(const QString &editor_text, const QString &tmp_file,
                           const WatchFactory &watch_for) {
    const QString content = trim_content(editor_text);
    if (content.isEmpty() || content == placeholder_text)
        return {RunOutcome::Kind::NothingToCompile, {}, {}, tmp_file};
    const ScratchSource source = checked_scratch_source(tmp_file);
    if (source.tmp_file.isEmpty())
        return {RunOutcome::Kind::Aborted, {}, source.failure, tmp_file};
    RunOutcome outcome = build_and_run(content, source.tmp_file, watch_for);
    // Set for failures too, so the caller can clean up whatever was written.
    outcome.tmp_file = source.tmp_file;
    return outcome;
}

std::optional<QString> remove_scratch_files(const QString &tmp_file) {
    const QString tmp_v = scratch_executable_path(tmp_file);
    for (const QString &path : {tmp_file, tmp_v, tmp_v + executable_suffix()})
        if (auto report = remove_if_present(path)) return report;
    return std::nullopt;
}
