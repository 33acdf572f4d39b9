// The Alt+F5 prompt and saving the content snapshot. What happens to an answer and to a
// file is decided here, free of widgets; the window only asks and shows.
#pragma once

#include "child_run.h"
#include "files.h"  // save_text

#include <QString>
#include <optional>

// What an answer of the prompt asks for, compared exactly: case-sensitive, untrimmed.
enum class PromptCommand {
    Nothing,  // Cancel, or OK on an empty line
    Save,     // ":wq"
    Quit,     // ":q"
    Run,      // ":run"
    Shell,    // anything else: a command line for the system's shell
};
PromptCommand classify_answer(const std::optional<QString> &answer);

// What a shell command left for its "from Shell" dialog.
struct ShellReply {
    enum class Kind {
        Output,       // it ended with status 0; text is its standard output
        ErrorOutput,  // it ended otherwise; text is its standard error
        Aborted,      // the shell could not be started or wrote something that is not text;
                      // text says which, for the standard error stream
    };
    Kind kind = Kind::Aborted;
    QString text;
};

// Runs the line through the system's shell exactly as typed and waits for it; the watch
// may stop it, which counts as a failure with what it wrote until then.
ShellReply run_prompt_command(const QString &command_line, const ChildWatch &watch = {});
