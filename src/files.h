// Files as each system handles them: removing one, saving text with the system's line
// breaks, and the ending its executables may carry.
#pragma once

#include <QString>
#include <optional>

// What the system said when it refused something.
struct FileFailure {
    int error = 0;    // the system's error number
    QString message;  // its message for that number
};

// "" on POSIX systems, ".exe" on Windows, where a compiler may add it to the name it is
// given.
QString executable_suffix();

// Removes what stands at path as a file; nothing when nothing is there (or the path cannot
// be examined) or when it is gone now.
std::optional<FileFailure> remove_file_if_present(const QString &path);

// Why a save did not happen.
struct SaveFailure {
    QString report;            // the path and the reason
    bool no_reader = false;    // a FIFO that nobody reads: opening it would have waited
};

// Writes the text as UTF-8 without a byte-order mark, with the system's line breaks (LF,
// CR LF on Windows), to the path exactly as typed, replacing what was there. A regular
// file is replaced whole, only once the new text is completely written, and keeps its
// mode bits; a symbolic link is followed; a FIFO or a device is written in place, opened
// without waiting for a reader or a line. Returns nothing on success.
std::optional<SaveFailure> save_text(const QString &path, const QString &text);
