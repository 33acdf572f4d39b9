// The length of a character by its lead byte is learnt from the decoder itself, by
// asking it about a lead byte alone, with one trail byte and with more: that covers the
// encodings of every locale and code page without a table of them.
#include "character_cuts.h"

#include <QHash>
#include <QMutex>
#include <initializer_list>
#include <memory>

namespace {

bool digit(char byte) { return byte >= '0' && byte <= '9'; }

bool decodes(Decoder decode, std::initializer_list<unsigned char> bytes) {
    const QByteArray sequence(reinterpret_cast<const char *>(bytes.begin()), qsizetype(bytes.size()));
    return decode(sequence, false).has_value();
}

// UTF-8: the length a lead byte announces; 1 for anything else.
qsizetype utf8_length(unsigned char lead) {
    if (lead >= 0xf0 && lead <= 0xf7) return 4;
    if (lead >= 0xe0) return lead <= 0xef ? 3 : 1;
    return lead >= 0xc0 ? 2 : 1;
}

bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xc0) == 0x80; }

// Whether some byte after lead makes a character of two bytes: every possible trail is
// asked about, the usual ones first, since a lead may have only a few characters (EUC-TW's
// A7 has three, none with a usual trail).
bool leads_two(Decoder decode, unsigned char lead) {
    for (const unsigned char trail : {0xa1, 0xb0, 0xc4, 0xe0, 0x40, 0x41, 0x61, 0x80, 0x9f})
        if (decodes(decode, {lead, trail})) return true;
    for (int trail = 0x21; trail < 0x100; ++trail)
        if (decodes(decode, {lead, static_cast<unsigned char>(trail)})) return true;
    return false;
}

}  // namespace

const CharacterCuts &CharacterCuts::of(Decoder decode) {
    // Learnt on first use, by whichever thread reads output first (Windows reads each
    // stream on a thread of its own).
    static QMutex mutex;
    static QHash<Decoder, std::shared_ptr<const CharacterCuts>> known;
    const QMutexLocker lock(&mutex);
    std::shared_ptr<const CharacterCuts> &cuts = known[decode];
    if (!cuts) cuts.reset(new CharacterCuts(decode));
    return *cuts;
}

CharacterCuts::CharacterCuts(Decoder decode) {
    length_.fill(1);
    role_.fill(Role::ends);
    if (decode == from_utf8) kind_ = Kind::utf8;
    else learn(decode);
}

// ASCII bytes stand for themselves in every encoding a locale or code page names. A byte
// that begins no character of valid text keeps length 1: a walk from a boundary never
// meets it. Only a byte that is a character by itself can only end one: any other may
// stand inside a longer character, even where it leads none (EUC-JP's A9-AF and F5-FE
// stand in the 8F rows, é is 8F AB B1; EUC-TW's plane and row bytes after 8E).
void CharacterCuts::learn(Decoder decode) {
    bool four_before_digit = false;
    for (int lead = 0x80; lead < 0x100; ++lead) {
        const auto b = static_cast<unsigned char>(lead);
        std::uint8_t length = 1;
        const bool alone = decodes(decode, {b});
        if (alone) {
        } else if (decodes(decode, {b, 0x30, 0x81, 0x30})) {
            length = 0;  // GB18030: 2 bytes, or 4 when a digit follows
            four_before_digit = true;
        } else if (leads_two(decode, b)) {
            length = 2;
        } else if (decodes(decode, {b, 0xb0, 0xa1}) || decodes(decode, {b, 0xa1, 0xa1})) {
            length = 3;  // EUC-JP's 0x8f
        } else if (decodes(decode, {b, 0xa2, 0xa1, 0xa1})) {
            length = 4;  // EUC-TW's 0x8e
        }
        length_[lead] = length;
        // GB18030's leads pair up too, in a run without digits.
        role_[lead] = alone ? Role::ends : length <= 2 ? Role::pair : Role::other;
        if (length != 1) kind_ = Kind::multibyte;
    }
    // A digit may stand inside a four-byte character of GB18030.
    if (four_before_digit)
        for (char d = '0'; d <= '9'; ++d) role_[static_cast<unsigned char>(d)] = Role::other;
}

// Where the run of pair bytes at the end of [begin, end) starts.
const char *CharacterCuts::before_pairs(const char *begin, const char *end) const {
    while (end != begin && role_[static_cast<unsigned char>(end[-1])] == Role::pair) --end;
    return end;
}

// Just after the last byte that ends a character; begin when there is none.
const char *CharacterCuts::after_last_end(const char *begin, const char *end) const {
    while (end != begin && role_[static_cast<unsigned char>(end[-1])] != Role::ends) --end;
    return end;
}

CharacterCuts::Scan CharacterCuts::walk(Scan at, const char *from, const char *end) const {
    if (at == pending_length) {
        if (from == end) return pending_length;
        at = digit(*from) ? 3 : 1;
    }
    if (end - from <= at) return Scan(at - (end - from));
    const char *p = from + at;
    while (p < end) {
        qsizetype length = length_[static_cast<unsigned char>(*p)];
        if (length == 0) {
            if (p + 1 == end) return pending_length;
            length = digit(p[1]) ? 4 : 2;
        }
        p += length;
    }
    return Scan(p - end);
}

// From the last byte that ends a character, when there is one: in text, as good as a
// walk from the very start. Bytes that only lead or trail two-byte characters need no
// walk: from a boundary they pair up, and a run of them (Chinese text without a line
// break) is gone over at the speed of a search.
CharacterCuts::Scan CharacterCuts::scan(Scan at, QByteArrayView bytes) const {
    if (kind_ != Kind::multibyte) return 0;
    if (bytes.isEmpty()) return at;  // a lead still waiting for its next byte too
    const char *begin = bytes.data(), *end = begin + bytes.size();
    // A lead left alone at the end may, in GB18030, begin four bytes.
    const auto paired = [&](qsizetype odd) {
        return odd && length_[static_cast<unsigned char>(end[-1])] == 0 ? pending_length : Scan(odd);
    };
    const char *pairs = before_pairs(begin, end);
    if (pairs == begin) {
        const qsizetype from = at == pending_length ? 1 : at;  // a pair byte is no digit
        return bytes.size() <= from ? Scan(from - bytes.size()) : paired((bytes.size() - from) % 2);
    }
    if (role_[static_cast<unsigned char>(pairs[-1])] == Role::ends) return paired((end - pairs) % 2);
    const char *known = after_last_end(begin, pairs);
    return known == begin ? walk(at, begin, end) : walk(0, known, end);
}

qsizetype CharacterCuts::cut_at_end(QByteArrayView bytes) const {
    if (kind_ == Kind::single_byte || bytes.isEmpty()) return 0;
    if (kind_ == Kind::utf8) {
        qsizetype lead = bytes.size() - 1;
        while (lead > 0 && lead > bytes.size() - 4 && continuation(bytes[lead])) --lead;
        const qsizetype held = bytes.size() - lead;
        return utf8_length(static_cast<unsigned char>(bytes[lead])) > held ? held : 0;
    }
    const char *begin = bytes.data(), *end = begin + bytes.size();
    const char *pairs = before_pairs(begin, end);
    if (pairs == begin || role_[static_cast<unsigned char>(pairs[-1])] == Role::ends)
        return (end - pairs) % 2;
    const char *p = after_last_end(begin, pairs), *last = p;
    while (p < end) {
        last = p;
        qsizetype length = length_[static_cast<unsigned char>(*p)];
        if (length == 0) length = p + 1 < end && digit(p[1]) ? 4 : 2;
        p += length;
    }
    return p > end ? end - last : 0;
}

qsizetype CharacterCuts::cut_at_start(Scan at, QByteArrayView bytes) const {
    qsizetype cut = 0;
    if (kind_ == Kind::utf8) {
        while (cut < 3 && cut < bytes.size() && continuation(bytes[cut])) ++cut;
    } else if (kind_ == Kind::multibyte) {
        cut = at != pending_length ? at : !bytes.isEmpty() && digit(bytes[0]) ? 3 : 1;
    }
    return std::min(cut, bytes.size());
}
