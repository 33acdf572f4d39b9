// The start and the end of a long output, cut where a character begins or ends. The
// encodings that locales and code pages name are all ASCII-compatible, and a character
// in any of them is at most four bytes (UTF-8, GB18030), so a cut moved by up to three
// bytes reaches a boundary; which one it is, a decode of a few bytes around it tells.
#include "kept_output.h"

#include "locale_text.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

namespace {

using Decoder = std::optional<QString> (*)(QByteArrayView, bool);

constexpr qsizetype longest_character = 4;
constexpr qsizetype probe_bytes = 64;  // enough to see that a stretch is text

// How many bytes at the start belong to a character whose beginning was cut off: the
// first offset from which a stretch decodes. None is found in bytes that are not text;
// those are left for decode_output to refuse.
qsizetype cut_at_start(QByteArrayView bytes, Decoder decode) {
    for (qsizetype skip = 0; skip < longest_character && skip < bytes.size(); ++skip) {
        const QByteArrayView stretch = bytes.sliced(skip);
        if (decode(stretch.first(std::min(probe_bytes, stretch.size())), true)) return skip;
    }
    return 0;
}

// How many bytes at the end belong to a character whose end was cut off: the fewest to
// drop so that the last stretch, begun on a boundary, decodes whole.
qsizetype cut_at_end(QByteArrayView bytes, Decoder decode) {
    QByteArrayView stretch = bytes.last(std::min(probe_bytes, bytes.size()));
    if (stretch.size() < bytes.size()) stretch = stretch.sliced(cut_at_start(stretch, decode));
    for (qsizetype drop = 0; drop < longest_character && drop <= stretch.size(); ++drop)
        if (decode(stretch.chopped(drop), false)) return drop;
    return 0;
}

// 123456789 as "123,456,789".
QByteArray grouped(qint64 count) {
    QByteArray digits = QByteArray::number(count);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, ',');
    return digits;
}

}  // namespace

QByteArray not_shown_line(qint64 count) {
    return "... " + grouped(count) + (count == 1 ? " byte" : " bytes") + " not shown ...\n";
}

void KeptOutput::append(QByteArrayView bytes) {
    seen_ += bytes.size();
    const qsizetype to_head = std::min(bytes.size(), kept_head_bytes - head_.size());
    if (to_head > 0) {
        // Grown by doubling as usual, but never past the head's own size.
        const qsizetype needed = head_.size() + to_head;
        if (head_.capacity() < needed)
            head_.reserve(std::min(kept_head_bytes, std::max(needed, 2 * head_.capacity())));
        head_.append(bytes.first(to_head));
    }
    if (to_head < bytes.size()) keep_at_end(bytes.sliced(to_head));
}

void KeptOutput::keep_at_end(QByteArrayView bytes) {
    if (ring_.isEmpty()) ring_ = QByteArray(kept_tail_bytes, Qt::Uninitialized);
    if (bytes.size() > kept_tail_bytes) bytes = bytes.last(kept_tail_bytes);
    while (!bytes.isEmpty()) {
        const qsizetype n = std::min(bytes.size(), kept_tail_bytes - ring_next_);
        std::memcpy(ring_.data() + ring_next_, bytes.data(), size_t(n));
        ring_next_ = (ring_next_ + n) % kept_tail_bytes;
        ring_filled_ = std::min(ring_filled_ + n, kept_tail_bytes);
        bytes = bytes.sliced(n);
    }
}

// The ring's bytes in the order they came: its older part, then its newer.
std::pair<QByteArrayView, QByteArrayView> KeptOutput::tail() const {
    const QByteArrayView ring(ring_.constData(), ring_filled_);
    if (ring_filled_ < kept_tail_bytes) return {ring, {}};
    return {ring.sliced(ring_next_), ring.first(ring_next_)};
}

QByteArray KeptOutput::take(bool shell) {
    QByteArray kept = std::exchange(head_, {});
    auto [older, newer] = tail();
    const qint64 left_out = seen_ - kept.size() - older.size() - newer.size();
    QByteArray line;
    if (left_out > 0) {
        const Decoder decode = shell ? from_shell_encoding : from_locale_encoding;
        const QByteArray tail_start = older.first(std::min(probe_bytes, older.size())).toByteArray() +
                                      newer.first(std::min(probe_bytes, newer.size())).toByteArray();
        const qsizetype head_cut = cut_at_end(kept, decode);
        const qsizetype tail_cut = cut_at_start(tail_start, decode);
        kept.chop(head_cut);
        if (!kept.endsWith('\n')) line = "\n";  // the line stands alone
        line += not_shown_line(left_out + head_cut + tail_cut);
        const qsizetype from_older = std::min(tail_cut, older.size());
        older = older.sliced(from_older);
        newer = newer.sliced(tail_cut - from_older);
    }
    kept.reserve(kept.size() + line.size() + older.size() + newer.size());
    kept.append(line).append(older).append(newer);
    ring_ = {};
    ring_next_ = ring_filled_ = 0;
    seen_ = 0;
    return kept;
}
