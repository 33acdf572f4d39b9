#include "locale_text.h"

#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <string>

namespace {

// The codeset that the environment's locale names for LC_CTYPE, read apart from the
// process's own locale: Qt 6.5 and later switch that to a UTF-8 variant at start-up,
// while the children the editor starts still write in the user's encoding.
const char *environment_codeset() {
    static const std::string codeset = [] {
        const locale_t chosen = ::newlocale(LC_CTYPE_MASK, "", locale_t(0));
        if (chosen == locale_t(0)) return std::string("ANSI_X3.4-1968");  // as setlocale leaves it
        std::string name = ::nl_langinfo_l(CODESET, chosen);
        ::freelocale(chosen);
        return name;
    }();
    return codeset.c_str();
}

// The UTF-8 locales, and the C and POSIX locales (ASCII), whose text is read as UTF-8.
bool reads_as_utf8(const char *codeset) {
    return std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0;
}

constexpr const char *utf16 =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

// One conversion by glibc's iconv, which knows every codeset a locale can name.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(::iconv_open(to, from)) {}
    ~Converter() {
        if (valid()) ::iconv_close(cd_);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool valid() const { return cd_ != iconv_t(-1); }

    // All of the input, strictly; with cut_short an unfinished character at its end is
    // left out. Nothing on an invalid or unconvertible sequence.
    std::optional<QByteArray> convert(QByteArrayView input, bool cut_short) {
        char *in = const_cast<char *>(input.data());
        size_t in_left = size_t(input.size());
        QByteArray output(input.size() * 2 + 16, Qt::Uninitialized);
        size_t done = 0;
        for (bool flushing = false;;) {
            char *out = output.data() + done;
            size_t out_left = size_t(output.size()) - done;
            // Input first, then the converter's own closing sequence (stateful codesets).
            const size_t result = flushing ? ::iconv(cd_, nullptr, nullptr, &out, &out_left)
                                           : ::iconv(cd_, &in, &in_left, &out, &out_left);
            done = size_t(out - output.data());
            if (result != size_t(-1) || (errno == EINVAL && cut_short)) {
                if (flushing) break;
                flushing = true;
            } else if (errno == E2BIG) {
                output.resize(output.size() * 2);
            } else {
                return std::nullopt;  // EILSEQ, or EINVAL: an unfinished character
            }
        }
        output.truncate(qsizetype(done));
        return output;
    }

private:
    iconv_t cd_;
};

// A codeset the converter does not know is read as UTF-8 too.
std::optional<QString> decode(const char *codeset, QByteArrayView bytes, bool cut_short) {
    if (reads_as_utf8(codeset)) return from_utf8(bytes, cut_short);
    Converter converter(utf16, codeset);
    if (!converter.valid()) return from_utf8(bytes, cut_short);
    std::optional<QByteArray> units = converter.convert(bytes, cut_short);
    if (!units) return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(units->constData()), units->size() / 2);
}

}  // namespace

std::optional<QString> from_locale_encoding(QByteArrayView bytes, bool cut_short) {
    return decode(environment_codeset(), bytes, cut_short);
}

// The shell writes in the locale's encoding too. UTF-8 is named as such, so that what
// cuts a long output knows it for the self-synchronizing code it is.
std::vector<Decoder> output_decoders() {
    const char *codeset = environment_codeset();
    if (reads_as_utf8(codeset) || !Converter(utf16, codeset).valid()) return {from_utf8};
    return {from_locale_encoding};
}

std::optional<QByteArray> to_locale_encoding(const QString &text) {
    const char *codeset = environment_codeset();
    if (reads_as_utf8(codeset)) return text.toUtf8();
    Converter converter(codeset, utf16);
    if (!converter.valid()) return text.toUtf8();
    return converter.convert(QByteArrayView(reinterpret_cast<const char *>(text.constData()),
                                            text.size() * 2),
                             false);
}

// The C library translates its messages into the process's own codeset, which Qt may
// have switched to UTF-8.
QString system_text(const char *message) {
    return decode(::nl_langinfo(CODESET), message, false).value_or(QString::fromUtf8(message));
}
