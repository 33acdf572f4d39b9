// Scratch paths, compiling the editor's text with gcc, running it, and cleaning up.
// Free of widgets: the window decides how each outcome is shown.
#pragma once

#include "child_run.h"

#include <QString>
#include <functional>
#include <optional>

inline constexpr char16_t placeholder_text[] = u"Click I to edit.";

// The scratch source file's path for a system: under the user's own directory on
// Windows, otherwise in the private scratch directory made at start-up.
QString scratch_source_path(const QString &os_system, const QString &os_user,
                            const QString &private_dir);

// The scratch source path to use now: tmp_file while its directory is still the private
// one the editor made (scratch_dir.h), else the same name in a new private directory.
struct ScratchSource {
    QString tmp_file;  // "" when no new directory could be made
    QString failure;   // then: why, for the standard error stream
};
ScratchSource checked_scratch_source(const QString &tmp_file);

// The scratch executable: the source path less its final ".c".
QString scratch_executable_path(const QString &tmp_file);

// The file the compiler wrote for tmp_v: on Windows tmp_v + ".exe" where that exists
// (MinGW-w64 gcc adds it), otherwise tmp_v itself.
QString built_program(const QString &tmp_v);

// The text with the surrounding white space removed: the C0 controls tab to carriage
// return, the information separators, next line, and the Unicode space, line and
// paragraph separators. Zero-width characters are kept.
QString trim_content(const QString &text);

struct RunOutcome {
    enum class Kind {
        NothingToCompile,  // the text was empty or only the placeholder
        CompileFailed,     // gcc ended with a status other than 0; text is its stderr
        RunFailed,         // the program ended with a status other than 0; text is its stderr
        RunSucceeded,      // the program ended with status 0; text is its stdout
        Aborted,           // something could not be written, started or read; see failure
    };
    Kind kind = Kind::Aborted;
    QString text;     // what the dialog shows after its fixed heading
    QString failure;  // with Aborted: one line for the standard error stream
    QString tmp_file; // the scratch source used, or to be used by the next compile
};

// The watch for one child, given what it is: "gcc" or "the program".
using WatchFactory = std::function<ChildWatch(const QString &what)>;

// Writes the trimmed text to tmp_file, compiles it with gcc into the scratch executable
// and runs that; waits for both. Leaves the scratch files in place. A child that its
// watch stopped counts as one that ended with a status other than 0. Where tmp_file's
// directory is no longer the editor's own, all this happens in a new one instead, which
// the outcome's tmp_file names.
RunOutcome compile_and_run(const QString &editor_text, const QString &tmp_file,
                           const WatchFactory &watch_for = {});

// Removes the scratch source and executable (with and without the system's executable
// ending) where they exist. On a refused removal it
// stops there and returns a report for the user: a heading, the place, and the error.
std::optional<QString> remove_scratch_files(const QString &tmp_file);
