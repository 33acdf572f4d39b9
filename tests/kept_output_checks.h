// What the tests expect of an output kept at its start and its end (kept_output.h), on
// both systems.
#pragma once

#include "kept_output.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cstdio>

// Lines "000000000\n", "000000001\n", ... up to size bytes; the last one may be cut short.
inline QByteArray numbered_lines(qint64 size) {
    QByteArray bytes;
    bytes.reserve(size + 16);
    char line[16];
    for (int i = 0; bytes.size() < size; ++i)
        bytes.append(line, std::snprintf(line, sizeof line, "%09d\n", i));
    bytes.truncate(size);
    return bytes;
}

// "hi\n" again and again from the given byte of it on, size bytes.
inline QByteArray his_from(qint64 phase, qint64 size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) bytes[i] = "hi\n"[(phase + i) % 3];
    return bytes;
}

// data as it is kept when its first kept_head bytes and its bytes from tail_from on stay,
// with the line not_shown between them; without that line, data whole.
inline QByteArray kept_start_and_end(const QByteArray &data, qint64 kept_head, qint64 tail_from,
                                     const QByteArray &not_shown) {
    if (not_shown.isEmpty()) return data;
    // A line cut in two goes on after the line that counts.
    return data.first(kept_head) + (data[kept_head - 1] == '\n' ? "" : "\n") + not_shown +
           data.sliced(tail_from);
}

// Why text is not what is kept of a program that printed "hi\n" without end: its first
// kept_head_bytes, one line that counts what is left out, and the last kept_tail_bytes,
// which follow from that count. Empty when it is.
inline QString why_not_endless_his(const QString &text) {
    static const QRegularExpression line(
        QStringLiteral("\\n\\.\\.\\. (\\d{1,3}(,\\d{3})*) bytes not shown \\.\\.\\.\\n"));
    const QRegularExpressionMatch found = line.match(text);
    if (!found.hasMatch()) return QStringLiteral("no line that counts the bytes left out");
    if (line.match(text, found.capturedEnd()).hasMatch()) return QStringLiteral("two such lines");
    const qint64 left_out = found.captured(1).remove(u',').toLongLong();
    if (left_out <= 0) return QStringLiteral("nothing left out");
    // kept_head_bytes is not a whole number of lines: the start ends in "hi", and the line
    // break after it is the one that sets the count apart.
    if (text.first(found.capturedStart()) != QString::fromLatin1(his_from(0, kept_head_bytes)))
        return QStringLiteral("the start differs");
    if (text.sliced(found.capturedEnd()) !=
        QString::fromLatin1(his_from(kept_head_bytes + left_out, kept_tail_bytes)))
        return QStringLiteral("the end does not follow from the count");
    return {};
}
