// Text as the Windows side passes it to and takes it from the system.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <optional>

// The system's message for an error number from GetLastError, with the number.
QString windows_error_text(unsigned long error);

// One argument quoted so that the C runtime's parser (CommandLineToArgvW) gives it back
// unchanged: blanks, tabs and quotes within quotes, backslashes doubled only before a
// quote.
QString quote_argument(const QString &arg);

// The command line for CreateProcess that hands argv to the program as it is.
QString command_line_for(const QStringList &argv);

// Bytes in a Windows code page, strictly; with cut_short an unfinished character at the
// end is dropped.
std::optional<QString> from_code_page(unsigned code_page, QByteArrayView bytes, bool cut_short);
