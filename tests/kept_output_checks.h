// What the tests expect of an output kept at its start and its end (kept_output.h), on
// both systems.
#pragma once

#include "kept_output.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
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
    // A line cut in two, or no start at all, goes on after the line that counts.
    return data.first(kept_head) + (kept_head > 0 && data[kept_head - 1] == '\n' ? "" : "\n") + not_shown +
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

// A stream of a prefix, then a unit again and again: a character without end, or lines
// of it; which of its bytes begin a character is known without decoding it.
struct RepeatedText {
    QByteArray prefix, unit;
    QList<bool> starts;  // by byte of the unit: a character begins there
    qint64 body = -1;    // where the repeats give way to "x"s; -1: never

    // The prefix, then character, per_line times to a line; without line breaks when 0.
    static RepeatedText of(const QByteArray &prefix, const QByteArray &character, int per_line) {
        RepeatedText text{prefix, {}, {}};
        for (int i = 0; i < (per_line > 0 ? per_line : 4096 / character.size()); ++i) {
            text.unit += character;
            text.starts.append(true);
            for (int j = 1; j < character.size(); ++j) text.starts.append(false);
        }
        if (per_line > 0) {
            text.unit += '\n';
            text.starts.append(true);
        }
        return text;
    }

    // Ends the stream of size bytes with a few "x"s after its last whole character, so
    // that it is text.
    void end_whole(qint64 size) {
        qint64 end = size - 4;
        body = -1;
        while (!boundary(end)) --end;
        body = end;
    }

    QByteArray bytes(qint64 from, qint64 size) const {
        QByteArray out;
        out.reserve(size);
        for (qint64 at = from; out.size() < size;) {
            if (at < prefix.size() || (body >= 0 && at >= body)) {
                out += at < prefix.size() ? prefix[at] : 'x';
                ++at;
                continue;
            }
            const qint64 in_unit = (at - prefix.size()) % unit.size();
            qint64 n = std::min(unit.size() - in_unit, size - out.size());
            if (body >= 0) n = std::min(n, body - at);
            out.append(unit.constData() + in_unit, n);
            at += n;
        }
        return out;
    }

    bool boundary(qint64 at) const {
        return at <= prefix.size() || (body >= 0 && at >= body) ||
               starts[(at - prefix.size()) % unit.size()];
    }

    // The first size bytes as they are kept: past the cap cut at the last boundary of the
    // head and the first of the tail, with the line that counts what lies between.
    QByteArray kept(qint64 size) const {
        if (size <= kept_output_cap) return bytes(0, size);
        qint64 head_end = kept_head_bytes, tail_from = size - kept_tail_bytes;
        while (!boundary(head_end)) --head_end;
        while (!boundary(tail_from)) ++tail_from;
        return kept_start_and_end(bytes(0, size), head_end, tail_from, not_shown_line(tail_from - head_end));
    }

    // Why bytes are not what is kept of this stream stopped somewhere past the cap, its
    // very end possibly inside a character; empty when they are.
    QString why_not_kept_stopped(const QByteArray &kept) const {
        qint64 head_end = kept_head_bytes;
        while (!boundary(head_end)) --head_end;
        if (!kept.startsWith(bytes(0, head_end))) return QStringLiteral("the start differs");
        static const QRegularExpression line(
            QStringLiteral("^\\n?\\.\\.\\. (\\d{1,3}(,\\d{3})*) bytes not shown \\.\\.\\.\\n"));
        const QRegularExpressionMatch found =
            line.match(QString::fromLatin1(kept.mid(head_end, 64)));
        if (!found.hasMatch()) return QStringLiteral("no line that counts the bytes left out");
        if ((kept[head_end - 1] == '\n') != (found.captured(0)[0] != u'\n'))
            return QStringLiteral("the line does not stand alone");
        const qint64 from = head_end + found.captured(1).remove(u',').toLongLong();
        const QByteArray end = kept.sliced(head_end + found.capturedLength());
        const qint64 ring_from = from + end.size() - kept_tail_bytes;
        if (!boundary(from) || ring_from > from) return QStringLiteral("the end starts inside a character");
        for (qint64 at = ring_from; at < from; ++at)
            if (boundary(at)) return QStringLiteral("the end starts past a boundary");
        if (end != bytes(from, end.size())) return QStringLiteral("the end does not follow from the count");
        return {};
    }
};
