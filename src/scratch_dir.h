// The private scratch directory that F5 compiles in: made at start-up, checked before
// every compile and made anew when it is no longer the editor's own, and removed with
// everything in it however the program ends that it can see: a return from main, an
// exit() from inside Qt (it calls that when the display goes away) or an end signal
// (end_signals.h). A crash of the editor itself leaves it.
#pragma once

#include <QString>

struct ScratchDir {
    QString path;   // "/tmp/ravo-" and six letters or digits; "" when none could be made
    QString error;  // with no path: why
};

// Makes the directory under /tmp, whatever TMPDIR says, with a fresh name that only the
// owner may read, write or enter: other users cannot swap the program that F5 runs.
// While the editor runs it holds the directory open with a shared lock, which keeps
// systemd-tmpfiles' age-based cleaning away from it.
ScratchDir make_scratch_dir();

// The directory to compile in, asked before each compile with the one used last. While
// that is still the one make_scratch_dir made (a directory, not a link, the user's own,
// mode 0700, the same device and inode) it is kept. Otherwise a new one is made, with a
// new name: what stands at the old name is left alone, unless it is still the directory
// the editor made, which is then removed. A directory the editor did not make (Windows'
// own folder) is taken as it is.
ScratchDir checked_scratch_dir(const QString &last);

// Removes the directory the editor made and what it holds, where it still stands as the
// editor made it; does nothing when that is done already.
void remove_scratch_dir();
