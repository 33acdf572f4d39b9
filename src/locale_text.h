// Text in the encoding that the user's locale names: the LC_CTYPE codeset that the
// environment (LC_ALL, LC_CTYPE, LANG) chooses, whatever Qt makes of the process's own
// locale. In the C and POSIX locales, whose codeset is ASCII, UTF-8 is read and written
// instead, as Qt does there, so that a user with no locale set still sees non-English
// output.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The bytes as text; nothing when they are not valid in the locale's encoding. With
// cut_short they may end inside a character: that piece is dropped.
std::optional<QString> from_locale_encoding(QByteArrayView bytes, bool cut_short = false);

// The text in the locale's encoding; nothing when it has a character the encoding lacks.
std::optional<QByteArray> to_locale_encoding(const QString &text);

// A message of the system's own, such as strerror's, which comes in the process's own
// codeset; never fails.
QString system_text(const char *message);
