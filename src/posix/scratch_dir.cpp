#include "scratch_dir.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>

namespace {

// Kept as plain bytes, not in a Qt object: the removal at exit() runs while Qt's own
// globals are already being torn down.
char made_path[4096];

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    std::remove(path);
    return 0;  // what cannot be removed is left; the rest still goes
}

}  // namespace

ScratchDir make_scratch_dir() {
    QTemporaryDir dir(QStringLiteral("/tmp/ravo-XXXXXX"));
    if (!dir.isValid()) return {{}, dir.errorString()};
    const QByteArray native = QFile::encodeName(dir.path());
    if (native.size() >= qsizetype(sizeof made_path)) return {{}, QStringLiteral("path too long")};
    dir.setAutoRemove(false);
    std::memcpy(made_path, native.constData(), size_t(native.size()) + 1);
    static const bool registered = std::atexit(remove_scratch_dir) == 0;
    if (!registered) {
        remove_scratch_dir();
        return {{}, QStringLiteral("cannot arrange its removal at exit")};
    }
    return {dir.path(), {}};
}

void remove_scratch_dir() {
    if (made_path[0] == '\0') return;
    ::nftw(made_path, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    made_path[0] = '\0';
}
