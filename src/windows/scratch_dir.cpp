// Windows keeps the scratch files in the user's own folder, which the editor does not
// make: there is no scratch directory of the editor's own to make or remove.
#include "scratch_dir.h"

ScratchDir make_scratch_dir() {
    return {{}, QStringLiteral("the scratch folder is the user's own on Windows")};
}

void remove_scratch_dir() {}

ScratchDir checked_scratch_dir(const QString &last) { return {last, {}}; }
