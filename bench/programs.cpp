/*
 * Builds C source texts in memory for the benchmarks to compile; nothing here writes a file or
 * runs a compiler.
 */
#include "programs.h"

QString hello_program() {
    return QStringLiteral("#include <stdio.h>\n\nint main(void)\n{\n"
                          "    printf(\"Hello, world!\\n\");\n    return 0;\n}\n");
}

QString long_program(int lines) {
    // The division rounds down: 2000 gives 1992 / 6 = 332 functions, and anything below 14 gives
    // none, so main just prints 1.
    const int functions = (lines - 8) / 6;  // six lines each, eight around them
    QString text = QStringLiteral("#include <stdio.h>\n\n");
    // In "% 1000003" a space follows the percent sign, so arg() doesn't take it for a place
    // marker.
    for (int i = 0; i < functions; ++i)
        text += QStringLiteral("static long step_%1(long x)\n{\n"
                               "    long y = x * %2 + %3;\n"
                               "    return y % 1000003;\n}\n\n")
                    .arg(i)
                    .arg(i % 7 + 2)
                    .arg(i);
    text += QStringLiteral("int main(void)\n{\n    long s = 1;\n");
    for (int i = 0; i < functions; ++i) text += QStringLiteral("    s = step_%1(s);\n").arg(i);
    text += QStringLiteral("    printf(\"%ld\\n\", s);\n    return 0;\n}\n");
    return text;
}

// Only whole lines are written: 100 bytes in lines of 64 give one line, 64 bytes. line_bytes must
// be at least 1, as it divides.
QString output_program(qint64 bytes, const QString &stamp_path, qint64 line_bytes) {
    QString text = QStringLiteral(
        "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n#include <time.h>\n\n"
        "int main(void)\n{\n"
        "    char *line = malloc(%2L);\n"
        "    memset(line, 'x', %2L - 1);\n"
        "    line[%2L - 1] = '\\n';\n"
        "    for (long i = 0; i < %1L; ++i)\n"
        "        fwrite(line, 1, %2L, stdout);\n"
        "    fflush(stdout);\n")
                       .arg(bytes / line_bytes)
                       .arg(line_bytes);
    // The clock is read after the fflush above, so buffered output is written before the stamp.
    // The path lands unescaped in a C string literal.
    if (!stamp_path.isEmpty())
        text += QStringLiteral(
                    "    struct timespec t;\n"
                    "    clock_gettime(CLOCK_MONOTONIC, &t);\n"
                    "    FILE *stamp = fopen(\"%1\", \"w\");\n"
                    "    fprintf(stamp, \"%lld\\n\", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);\n"
                    "    fclose(stamp);\n")
                    .arg(stamp_path);
    text += QStringLiteral("    return 0;\n}\n");
    return text;
}
