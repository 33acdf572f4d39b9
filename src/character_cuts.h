// Where characters begin and end in a stream of bytes in one encoding, so that a long
// output can be cut without making it invalid. UTF-8 shows it in every byte: a cut is
// moved past continuation bytes. A single-byte encoding needs nothing. In a multibyte
// encoding such as GBK, Big5, Shift-JIS, UHC, EUC or GB18030 a trail byte may look like
// a lead byte, so a misaligned pair often still decodes: only a walk from a known
// boundary finds the next one. Such a walk starts at the stream's start or after a byte
// that can only end a character (ASCII punctuation, a line break, ...), of which text
// usually has plenty, and it follows the stream as it comes (Scan).
#pragma once

#include "locale_text.h"

#include <QByteArrayView>
#include <array>
#include <cstdint>

class CharacterCuts {
public:
    // What the encoding's decoder tells of it, learnt once per decoder and kept.
    static const CharacterCuts &of(Decoder decode);

    // Whether cutting needs a walk that follows the stream (a multibyte encoding other
    // than UTF-8).
    bool follows_stream() const { return kind_ == Kind::multibyte; }

    // Where a walk stands after some bytes: the bytes of the character begun before that
    // are still to come; pending_length: a lead byte whose next byte says whether its
    // character has 2 or 4 bytes (GB18030). A walk starts at 0, a boundary.
    using Scan = int;
    static constexpr Scan pending_length = -1;
    Scan scan(Scan at, QByteArrayView bytes) const;

    // How many bytes at the end of bytes, which start on a boundary, belong to a character
    // that they do not hold whole.
    qsizetype cut_at_end(QByteArrayView bytes) const;

    // How many bytes at the start of bytes belong to a character begun before them; at is
    // where a walk over everything before them stands (unused where there is none).
    qsizetype cut_at_start(Scan at, QByteArrayView bytes) const;

private:
    enum class Kind { single_byte, utf8, multibyte };
    explicit CharacterCuts(Decoder decode);
    void learn(Decoder decode);
    // What a byte tells of the boundaries around it.
    enum class Role : std::uint8_t {
        ends,      // it can only end a character: a boundary follows
        pair,      // it leads a character of two bytes, or follows a lead
        other,     // it leads a longer one, or stands inside one (GB18030's digits)
    };
    Scan walk(Scan at, const char *from, const char *end) const;
    const char *before_pairs(const char *begin, const char *end) const;
    const char *after_last_end(const char *begin, const char *end) const;

    Kind kind_ = Kind::single_byte;
    std::array<std::uint8_t, 256> length_{};  // by lead byte; 0: 2, or 4 before a digit
    std::array<Role, 256> role_{};
};
