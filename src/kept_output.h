// What the editor keeps of one output stream of a child: all of it up to the cap, and
// past the cap its start and its end, with one line between them that says how many bytes
// were left out. A program that prints without end then costs the editor a fixed amount
// of memory, however long it runs, while its pipe is still drained as fast as it writes.
#pragma once

#include "character_cuts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <utility>
#include <vector>

inline constexpr qsizetype kept_head_bytes = qsizetype(8) << 20;  // the first 8 MiB
inline constexpr qsizetype kept_tail_bytes = qsizetype(8) << 20;  // the last 8 MiB
// A stream of up to this many bytes is kept whole, byte for byte.
inline constexpr qsizetype kept_output_cap = kept_head_bytes + kept_tail_bytes;

// The line that stands for the bytes left out, such as "... 123,456,789 bytes not
// shown ...\n": ASCII, so that it reads the same in every encoding an output is read in.
QByteArray not_shown_line(qint64 count);

class KeptOutput {
public:
    // Past head_bytes + tail_bytes only the first head_bytes and the last tail_bytes are
    // kept (tests make them small to cut a short text in many places).
    explicit KeptOutput(qsizetype head_bytes = kept_head_bytes,
                        qsizetype tail_bytes = kept_tail_bytes);

    void append(QByteArrayView bytes);

    // The stream as kept, and the memory let go. Where bytes were left out, the start
    // and the end are cut at character boundaries of the encoding that decode_output
    // reads the line there in, so that the cut never makes the text invalid; the bytes of
    // a character cut in two count as left out. cut_short: as decode_output is given it (a stopped
    // child's output may end inside a character), so that the encoding a cut is made for
    // is the one the output is then read in.
    QByteArray take(bool cut_short);

private:
    // One of the encodings the output may be read in, and where a walk through the
    // stream stands at the tail's start (character_cuts.h).
    struct Encoding {
        Decoder decode;
        const CharacterCuts *cuts;
        CharacterCuts::Scan at_tail = 0;
    };

    void keep_at_end(QByteArrayView bytes);
    void leave_behind(QByteArrayView bytes);
    std::pair<QByteArrayView, QByteArrayView> tail() const;
    QByteArray tail_first_line(bool &last) const;
    qsizetype head_cut(const QByteArray &head) const;
    qsizetype tail_cut(bool cut_short) const;
    QByteArray cut_between(const QByteArray &head, qint64 left_out, bool cut_short) const;

    std::vector<Encoding> encodings_;
    bool walks_ = false;        // one of them needs a walk through the stream

    qsizetype head_bytes_;      // how much of the start is kept
    qsizetype tail_bytes_;      // how much of the end is kept
    QByteArray head_;           // the first head_bytes_
    QByteArray ring_;           // then the last tail_bytes_, written round and round
    qsizetype ring_next_ = 0;   // where the ring is written next
    qsizetype ring_filled_ = 0;
    qint64 seen_ = 0;           // every byte that came
};
