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

bool letter(QChar c) { return c.isLetter(); }

// How likely a line is text as read in a code page. Where the OEM and the ANSI page
// differ (German 850 and 1252, Russian 866 and 1251) each reads the other's letters as
// something else: Gr\x94\xe1e, Größe in 850, is Gr”áe in 1252, and П in 866 is Џ in
// 1251. What no writer puts there counts against a reading: a C1 control (1252 has none
// of its own: \x81, ü in 850, reads as one), a symbol or punctuation mark with a letter on
// both sides, a capital letter right after a small one (ЏаЁўҐв, cafÚ); a letter not so
// placed counts for it. Only what lies outside ASCII is judged: ASCII reads alike in both.
int likelihood(const QString &line) {
    int score = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c.unicode() < 0x80) continue;
        const QChar before = i > 0 ? line[i - 1] : QChar(u' ');
        const QChar after = i + 1 < line.size() ? line[i + 1] : QChar(u' ');
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_NotAssigned ||
            c.category() == QChar::Other_PrivateUse)
            score -= 3;
        else if (!letter(c)) score -= letter(before) && letter(after) ? 2 : 0;
        else score += c.isUpper() && before.isLower() ? -1 : 1;
        if (after.unicode() < 0x80 && after.isUpper() && c.isLower()) score -= 2;
    }
    return score;
}

// One line as read in the two pages; a line that both read alike keeps both readings.
struct ReadLine {
    enum class Page { ansi, oem, either } page = Page::either;
    QString ansi, oem;
};

// The line in the page that reads it as likelier text; nothing when neither reads it.
std::optional<ReadLine> read_in_likelier_page(QByteArrayView line, bool cut_short) {
    using Page = ReadLine::Page;
    std::optional<QString> ansi = from_code_page(::GetACP(), line, cut_short);
    std::optional<QString> oem = from_code_page(::GetOEMCP(), line, cut_short);
    if (!ansi && !oem) return std::nullopt;
    if (!oem) return ReadLine{Page::ansi, std::move(*ansi), {}};
    if (!ansi) return ReadLine{Page::oem, {}, std::move(*oem)};
    const int for_ansi = likelihood(*ansi), for_oem = likelihood(*oem);
    if (for_ansi > for_oem) return ReadLine{Page::ansi, std::move(*ansi), {}};
    if (for_oem > for_ansi) return ReadLine{Page::oem, {}, std::move(*oem)};
    return ReadLine{Page::either, std::move(*ansi), std::move(*oem)};
}

// Lines in the ANSI or the OEM code page, each in the likelier; a line that both read
// alike goes with the page that more of the other lines were read in, else with ANSI, the
// page of gcc and of most programs.
std::optional<QString> from_ansi_or_oem_code_page(QByteArrayView bytes, bool cut_short) {
    using Page = ReadLine::Page;
    std::vector<ReadLine> lines;
    int votes = 0;  // for OEM, less those for ANSI
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype newline = bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        std::optional<ReadLine> line =
            read_in_likelier_page(bytes.sliced(start, end - start), cut_short && newline < 0);
        if (!line) return std::nullopt;
        votes += line->page == Page::oem ? 1 : line->page == Page::ansi ? -1 : 0;
        lines.push_back(std::move(*line));
        start = end;
    }
    QString text;
    for (const ReadLine &line : lines) {
        const bool oem = line.page == Page::oem || (line.page == Page::either && votes > 0);
        text += oem ? line.oem : line.ansi;
    }
    return text;
}

}  // namespace

// cmd.exe writes its own output in UTF-8 (run_shell gives its console that code page), so
// a shell command's output is read as a program's.
std::vector<Decoder> output_decoders() {
    if (::GetACP() == CP_UTF8) return {from_utf8};  // Windows set to use UTF-8 throughout
    if (::GetOEMCP() == ::GetACP()) return {from_utf8, from_ansi_code_page};  // CJK
    return {from_utf8, from_ansi_or_oem_code_page};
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
