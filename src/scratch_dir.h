// The private scratch directory that F5 compiles in: made at start-up, and removed with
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
ScratchDir make_scratch_dir();

// Removes the directory and what it holds; does nothing when that is done already.
void remove_scratch_dir();
