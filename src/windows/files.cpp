// Removing and saving files the Windows way.
#include "files.h"

#include "windows_text.h"

#include <QFileInfo>
#include <QSaveFile>

#include <windows.h>

QString executable_suffix() { return QStringLiteral(".exe"); }

std::optional<FileFailure> remove_file_if_present(const QString &path) {
    const std::wstring native = QString(path).replace(u'/', u'\\').toStdWString();
    if (::GetFileAttributesW(native.c_str()) == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    if (::DeleteFileW(native.c_str())) return std::nullopt;
    const DWORD error = ::GetLastError();
    return FileFailure{int(error), windows_error_text(error)};
}

// Text mode writes each line feed as CR LF. Through a temporary file and a rename where
// the folder allows one, so that a failed write leaves the old file whole.
std::optional<SaveFailure> save_text(const QString &path, const QString &text) {
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(bytes) != bytes.size() ||
        !file.commit())
        return SaveFailure{path + QStringLiteral(": ") + file.errorString()};
    return std::nullopt;
}
