// Output in UTF-8 where it is valid, else in its writer's code page: see locale_text.h.
#include "locale_text.h"

#include "windows_text.h"

#include <windows.h>

std::optional<QString> from_code_page(unsigned code_page, QByteArrayView bytes, bool cut_short) {
    // MultiByteToWideChar returns 0 for a length of zero, which would look like a failure below,
    // so empty input is answered here.
    if (bytes.isEmpty()) return QString();
    // At most three bytes are dropped, and the size never reaches zero: 10 bytes are tried as 10,
    // 9, 8 and 7.
    for (qsizetype size = bytes.size(); size > 0 && size + 4 > bytes.size(); --size) {
        const int n = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                            int(size), nullptr, 0);
        // The call without a buffer only counts the UTF-16 units; 0 means that the bytes were
        // refused.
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

// How likely a line is text as read in a code page. Where the OEM and the ANSI page
// differ (German 850 and 1252, Russian 866 and 1251) each reads the other's letters as
// something else: Gr\x94\xe1e, Größe in 850, is Gr”áe in 1252, and П in 866 is Џ in
// 1251. What no writer puts there counts against a reading: a C1 control (1252 has none
// of its own: \x81, ü in 850, reads as one), a symbol or punctuation mark with a letter on
// both sides, a capital letter right after a small one (ЏаЁўҐв, cafÚ, äHallo); a letter
// not so placed counts for it. Only what lies outside ASCII is judged: ASCII reads alike in both.
int likelihood(QStringView line) {
    int score = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c.unicode() < 0x80) continue;
        const QChar before = i > 0 ? line[i - 1] : QChar(u' ');
        const QChar after = i + 1 < line.size() ? line[i + 1] : QChar(u' ');
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_NotAssigned ||
            c.category() == QChar::Other_PrivateUse)
            score -= 3;
        else if (!c.isLetter()) score -= before.isLetter() && after.isLetter() ? 2 : 0;
        else score += c.isUpper() && before.isLower() ? -1 : 1;
        if (after.unicode() < 0x80 && after.isUpper() && c.isLower()) score -= 2;
    }
    return score;
}

enum class Page { ansi, oem, either };

// The page that reads the line as likelier text; either when both read it alike.
Page likelier_page(QStringView as_ansi, QStringView as_oem) {
    const int for_ansi = likelihood(as_ansi), for_oem = likelihood(as_oem);
    return for_ansi == for_oem ? Page::either : for_ansi > for_oem ? Page::ansi : Page::oem;
}

// Lines in the ANSI or the OEM code page, each in the likelier; a line that both read
// alike goes with the page that more of the other lines were read in, else with ANSI, the
// page of gcc and of most programs. Both pages read the bytes whole, and each line break
// stays one in both, so that the lines are judged on the two readings side by side.
std::optional<QString> from_ansi_or_oem_code_page(QByteArrayView bytes, bool cut_short) {
    const std::optional<QString> ansi = from_code_page(::GetACP(), bytes, cut_short);
    const std::optional<QString> oem = from_code_page(::GetOEMCP(), bytes, cut_short);
    if (!ansi || !oem) return ansi ? ansi : oem;
    if (ansi->count(u'\n') != oem->count(u'\n')) return ansi;
    struct Line {
        QStringView ansi, oem;
        Page page;
    };
    std::vector<Line> lines;
    int votes = 0;  // for OEM, less those for ANSI
    for (qsizetype a = 0, o = 0; a < ansi->size() || o < oem->size();) {
        const qsizetype a_end = ansi->indexOf(u'\n', a), o_end = oem->indexOf(u'\n', o);
        const qsizetype a_next = a_end < 0 ? ansi->size() : a_end + 1;
        const qsizetype o_next = o_end < 0 ? oem->size() : o_end + 1;
        Line line{QStringView(*ansi).sliced(a, a_next - a),
                  QStringView(*oem).sliced(o, o_next - o), Page::either};
        line.page = likelier_page(line.ansi, line.oem);
        votes += line.page == Page::oem ? 1 : line.page == Page::ansi ? -1 : 0;
        lines.push_back(line);
        a = a_next;
        o = o_next;
    }
    QString text;
    text.reserve(ansi->size());
    for (const Line &line : lines) {
        const bool in_oem = line.page == Page::oem || (line.page == Page::either && votes > 0);
        text += in_oem ? line.oem : line.ansi;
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
    // With ALLOCATE_BUFFER the system stores a pointer to its own memory in buffer, hence the
    // cast; LocalFree must release it.
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(error), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    // System messages end in a line break, which trimmed() removes so that the number follows on
    // the same line.
    QString message = n ? QString::fromWCharArray(buffer, int(n)).trimmed() : QString();
    ::LocalFree(buffer);
    if (message.isEmpty()) message = QStringLiteral("error");
    return QStringLiteral("%1 (error %2)").arg(message).arg(error);
}
