// A program that prints without end, compiled with the real gcc and stopped well past the
// output cap: what the Linux rows on long outputs run.
#pragma once

#include "child_run.h"

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <optional>

// first, then unit without end, on stream ("stdout" or "stderr"); both are C string
// literals. The program leaves a marker once it has printed unit `units` times, and is
// stopped when the marker is there and at least at_least_ms have gone by (two minutes at
// most). Nothing when the program could not be written or compiled.
inline std::optional<ChildResult> run_stopped_printer(const QString &stream,
                                                      const QString &first, const QString &unit,
                                                      long units, qint64 at_least_ms = 0) {
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("past the cap"));
    const QString source = dir.filePath(QStringLiteral("printer.c"));
    const QString program = dir.filePath(QStringLiteral("printer"));
    const QByteArray text = QStringLiteral(R"(#include <stdio.h>
int main(void) {
    FILE *out = %1;
    setvbuf(out, NULL, _IOFBF, 1 << 16);
    fputs(%2, out);
    for (long n = 1;; ++n) {
        fputs(%3, out);
        if (n == %4) { fflush(out); fclose(fopen("%5", "w")); }
    }
})").arg(stream, first, unit).arg(units).arg(marker).toUtf8();
    QFile file(source);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return std::nullopt;
    file.close();
    if (!run_child({QStringLiteral("gcc"), source, QStringLiteral("-o"), program}).succeeded())
        return std::nullopt;
    QElapsedTimer running;
    running.start();
    const auto watch = [&] {
        return (QFile::exists(marker) && running.elapsed() >= at_least_ms) ||
               running.elapsed() > 120000;
    };
    ChildResult result = run_child({program}, watch);
    if (!QFile::exists(marker)) result.stopped = false;  // stopped by the two minutes
    return result;
}
