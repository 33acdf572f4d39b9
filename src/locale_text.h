// Text in the encoding that the user's locale names.
// POSIX: the LC_CTYPE codeset that the environment (LC_ALL, LC_CTYPE, LANG) chooses,
// whatever Qt makes of the process's own locale. In the C and POSIX locales, whose
// codeset is ASCII, UTF-8 is read and written instead, as Qt does there, so that a user
// with no locale set still sees non-English output. The shell writes in the same.
// Windows: a program's output is read as UTF-8, the encoding the editor writes its
// source in, so its string literals come back as typed; cmd.exe writes its own output
// in the OEM code page (the console's), which its output is read in.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The bytes as text; nothing when they are not valid in the locale's encoding. With
// cut_short they may end inside a character: that piece is dropped.
std::optional<QString> from_locale_encoding(QByteArrayView bytes, bool cut_short = false);

// The same for what a shell command printed (see above).
std::optional<QString> from_shell_encoding(QByteArrayView bytes, bool cut_short = false);

// Strict UTF-8; a leading byte-order mark is kept. With cut_short an unfinished character
// at the end is dropped.
std::optional<QString> from_utf8(QByteArrayView bytes, bool cut_short);

// The text in the locale's encoding; nothing when it has a character the encoding lacks.
std::optional<QByteArray> to_locale_encoding(const QString &text);

// A message of the system's own, such as strerror's, which comes in the process's own
// codeset; never fails.
QString system_text(const char *message);
