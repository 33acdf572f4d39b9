#include "scratch_dir.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The directory the editor made and still answers for. Kept as plain data, not in a Qt
// object: the removal at exit() runs while Qt's own globals are already being torn down.
struct MadeDir {
    char path[4096];
    dev_t device;
    ino_t inode;
    int fd;  // held open and locked while the editor runs; -1 when none
} made{{}, 0, 0, -1};

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
    std::remove(path);
    return 0;  // what cannot be removed is left; the rest still goes
}

// Whether what the name leads to now is the directory that was made: /tmp's sticky bit
// keeps other users from renaming or removing it, but not from taking its name once it
// is gone.
bool is_made(const struct stat &info) {
    return S_ISDIR(info.st_mode) && info.st_dev == made.device && info.st_ino == made.inode;
}

// Only then may the editor write into it: else another user may have put a program or a
// link there, or may add one.
bool still_private() {
    struct stat info;
    return made.path[0] != '\0' && ::lstat(made.path, &info) == 0 && is_made(info) &&
           info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

// Removes the directory where its name still leads to it; whatever else stands there
// is someone else's and stays.
void remove_made() {
    if (made.path[0] == '\0') return;
    struct stat info;
    if (::lstat(made.path, &info) == 0 && is_made(info)) {
        ::fchmod(made.fd, 0700);  // its files go too, whatever its mode was changed to
        ::nftw(made.path, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    if (made.fd >= 0) ::close(made.fd);
    made = {{}, 0, 0, -1};
}

// systemd-tmpfiles passes over a directory that someone holds a lock on, however long
// it has not been used: a long session keeps its directory.
std::optional<MadeDir> hold(const QByteArray &native) {
    MadeDir dir{{}, 0, 0, -1};
    if (native.size() >= qsizetype(sizeof dir.path)) return std::nullopt;
    std::memcpy(dir.path, native.constData(), size_t(native.size()) + 1);
    dir.fd = ::open(dir.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (dir.fd < 0 || ::fstat(dir.fd, &info) != 0) {
        if (dir.fd >= 0) ::close(dir.fd);
        return std::nullopt;
    }
    ::flock(dir.fd, LOCK_SH | LOCK_NB);
    dir.device = info.st_dev;
    dir.inode = info.st_ino;
    return dir;
}

}  // namespace

ScratchDir make_scratch_dir() {
    QTemporaryDir dir(QStringLiteral("/tmp/ravo-XXXXXX"));
    if (!dir.isValid()) return {{}, dir.errorString()};
    const std::optional<MadeDir> held = hold(QFile::encodeName(dir.path()));
    if (!held) return {{}, QStringLiteral("cannot hold %1 open").arg(dir.path())};
    static const bool registered = std::atexit(remove_scratch_dir) == 0;
    if (!registered) {
        ::close(held->fd);
        return {{}, QStringLiteral("cannot arrange its removal at exit")};
    }
    dir.setAutoRemove(false);
    remove_made();  // the one it takes the place of
    made = *held;
    return {dir.path(), {}};
}

ScratchDir checked_scratch_dir(const QString &last) {
    if (made.path[0] == '\0' || QFile::encodeName(last) != made.path || still_private())
        return {last, {}};
    return make_scratch_dir();
}

void remove_scratch_dir() { remove_made(); }
