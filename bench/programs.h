// The C programs that the benchmarks compile and run, as editor texts.
#pragma once

#include <QString>

// Prints one line.
QString hello_program();

// About the given number of lines: small functions, all called from main, one line printed.
QString long_program(int lines);

// Writes the given number of bytes to standard output in lines of line_bytes, the line
// break included: "x"s, and "\n" alone for 1. With a stamp path it then writes the
// monotonic clock, in nanoseconds, to that file: the moment its run ended, as the
// editor's process can compare with its own clock.
QString output_program(qint64 bytes, const QString &stamp_path = QString(), qint64 line_bytes = 64);
