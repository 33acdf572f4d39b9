// Removing and saving files the POSIX way.
#include "files.h"

#include "locale_text.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int most_link_hops = 40;  // as many as the kernel follows before giving up

std::optional<SaveFailure> failure(const QString &path, const QFileDevice &file) {
    return SaveFailure{path + QStringLiteral(": ") + file.errorString()};
}

std::optional<SaveFailure> failure(const QString &path, int error) {
    return SaveFailure{path + QStringLiteral(": ") + system_text(std::strerror(error)),
                       error == ENXIO};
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
std::optional<SaveFailure> replace_file(const QString &path, const QString &target,
                                        const QByteArray &bytes, const struct stat *old) {
    QSaveFile file(target);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::Text))
        return failure(path, file);
    if (old) keep_owner_and_mode(file.handle(), *old);
    if (!write_all(file, bytes) || !file.commit()) return failure(path, file);
    return std::nullopt;
}

// Opened without waiting: a plain open of a FIFO waits for a reader, for ever when none
// comes, and of a terminal line for its carrier. A FIFO with no reader fails with ENXIO.
// The writes then wait as usual, for a reader that is there.
int open_without_waiting(const QString &target) {
    const int fd = ::open(QFile::encodeName(target).constData(),
                          O_WRONLY | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A FIFO or a device must stay what it is: renaming a regular file over it would
// replace it, even /dev/null when running as root.
std::optional<SaveFailure> write_in_place(const QString &path, const QString &target,
                                          const QByteArray &bytes) {
    const int fd = open_without_waiting(target);
    if (fd < 0) return failure(path, errno);
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                   QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(path, file);
    }
    if (!write_all(file, bytes)) return failure(path, file);
    return std::nullopt;
}

}  // namespace

QString executable_suffix() { return QString(); }

std::optional<FileFailure> remove_file_if_present(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0) return std::nullopt;
    if (::unlink(native.constData()) == 0) return std::nullopt;
    const int error = errno;
    return FileFailure{error, system_text(std::strerror(error))};
}

std::optional<SaveFailure> save_text(const QString &path, const QString &text) {
    const QString target = follow_links(path);
    const QByteArray bytes = text.toUtf8();
    struct stat old;
    if (::lstat(QFile::encodeName(target).constData(), &old) != 0)
        return replace_file(path, target, bytes, nullptr);
    if (S_ISREG(old.st_mode)) return replace_file(path, target, bytes, &old);
    return write_in_place(path, target, bytes);
}
