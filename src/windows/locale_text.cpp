// Output in UTF-8 where it is valid, else in its writer's code page: see locale_text.h.
#include "locale_text.h"

#include "windows_text.h"

#include <windows.h>

std::optional<QString> from_code_page(unsigned code_page, QByteArrayView bytes, bool cut_short) {
    if (bytes.isEmpty()) return QString();
    for (qsizetype size = bytes.size(); size > 0 && size + 4 > bytes.size(); --size) {
        const int n = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                            int(size), nullptr, 0);
        if (n > 0) {
            QString text(n, Qt::Uninitialized);
            ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), int(size),
                                  reinterpret_cast<wchar_t *>(text.data()), n);
            return text;
        }
        if (!cut_short) break;  // else try again without the last byte (a lead byte)
    }
    return std::nullopt;
}

namespace {

std::optional<QString> from_ansi_code_page(QByteArrayView bytes, bool cut_short) {
    return from_code_page(::GetACP(), bytes, cut_short);
}

}  // namespace

// cmd.exe writes its own output in UTF-8 (run_shell gives its console that code page), so
// a shell command's output is read as a program's.
std::vector<Decoder> output_decoders() {
    if (::GetACP() == CP_UTF8) return {from_utf8};  // Windows set to use UTF-8 throughout
    return {from_utf8, from_ansi_code_page};
}

std::optional<QString> from_locale_encoding(QByteArrayView bytes, bool cut_short) {
    return from_ansi_code_page(bytes, cut_short);
}

// The wide-character calls take the text as it is.
std::optional<QByteArray> to_locale_encoding(const QString &text) { return text.toUtf8(); }

QString system_text(const char *message) { return QString::fromLocal8Bit(message); }

QString windows_error_text(unsigned long error) {
    wchar_t *buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString message = n ? QString::fromWCharArray(buffer, int(n)).trimmed() : QString();
    ::LocalFree(buffer);
    if (message.isEmpty()) message = QStringLiteral("error");
    return QStringLiteral("%1 (error %2)").arg(message).arg(error);
}
