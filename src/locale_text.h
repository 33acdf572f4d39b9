// Text in the encoding that the user's locale names.
// POSIX: the LC_CTYPE codeset that the environment (LC_ALL, LC_CTYPE, LANG) chooses,
// whatever Qt makes of the process's own locale. In the C and POSIX locales, whose
// codeset is ASCII, UTF-8 is read and written instead, as Qt does there, so that a user
// with no locale set still sees non-English output. The shell writes in the same.
// Windows: output is read line by line, since one stream may hold several writers' lines.
// A line that is valid UTF-8 is read as UTF-8, the encoding the editor writes its source
// in, so a program's string literals come back as typed, and so does a UTF-8 file that
// cmd.exe types; cmd.exe's own output is UTF-8 too, since its console is given that code
// page. Any other line is read in the ANSI code page, which gcc and programs write in
// (older MinGW builds write their messages in it), or in the OEM one where that differs
// and reads the line as likelier text (a program written for the console).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

// Bytes as text in one encoding; nothing when they are not valid in it. With cut_short
// they may end inside a character: that piece is dropped.
using Decoder = std::optional<QString> (*)(QByteArrayView bytes, bool cut_short);

// The encodings that a child's output is read in, a shell command's too, in the order
// they are tried: the output is read in the first in which it is text, and where none
// reads it whole, each line in the first that reads that line.
std::vector<Decoder> output_decoders();

// The first of the decoders that reads the bytes as text; nullptr when none does.
inline Decoder first_reading(const std::vector<Decoder> &decoders, QByteArrayView bytes,
                             bool cut_short) {
    for (const Decoder decode : decoders)
        if (decode(bytes, cut_short)) return decode;
    return nullptr;
}

// The bytes as text in the locale's encoding (see above).
std::optional<QString> from_locale_encoding(QByteArrayView bytes, bool cut_short = false);

// Strict UTF-8; a leading byte-order mark is kept. With cut_short an unfinished character
// at the end is dropped.
std::optional<QString> from_utf8(QByteArrayView bytes, bool cut_short);

// The text in the locale's encoding; nothing when it has a character the encoding lacks.
std::optional<QByteArray> to_locale_encoding(const QString &text);

// A message of the system's own, such as strerror's, which comes in the process's own
// codeset; never fails.
QString system_text(const char *message);
