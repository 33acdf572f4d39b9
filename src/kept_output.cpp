// The start and the end of a long output, cut where a character begins or ends in the
// encoding the output is read in (character_cuts.h). Where it may be read in more than
// one, as on Windows, it is cut for each in turn until one reads the result as text.
#include "kept_output.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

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

KeptOutput::KeptOutput(qsizetype head_bytes, qsizetype tail_bytes)
    : head_bytes_(head_bytes), tail_bytes_(tail_bytes) {
    for (const Decoder decode : output_decoders()) {
        const CharacterCuts &cuts = CharacterCuts::of(decode);
        encodings_.push_back({decode, &cuts});
        walks_ = walks_ || cuts.follows_stream();
    }
}

void KeptOutput::append(QByteArrayView bytes) {
    seen_ += bytes.size();
    const qsizetype to_head = std::min(bytes.size(), head_bytes_ - head_.size());
    if (to_head > 0) {
        // Grown by doubling as usual, but never past the head's own size.
        const qsizetype needed = head_.size() + to_head;
        if (head_.capacity() < needed)
            head_.reserve(std::min(head_bytes_, std::max(needed, 2 * head_.capacity())));
        head_.append(bytes.first(to_head));
    }
    if (to_head < bytes.size()) keep_at_end(bytes.sliced(to_head));
}

// The ring starts where the head ends, and so does the walk that follows its start.
void KeptOutput::keep_at_end(QByteArrayView bytes) {
    if (ring_.isEmpty()) {
        ring_ = QByteArray(tail_bytes_, Qt::Uninitialized);
        for (Encoding &encoding : encodings_) encoding.at_tail = encoding.cuts->scan(0, head_);
    }
    if (bytes.size() > tail_bytes_) {
        const auto [older, newer] = tail();
        leave_behind(older);
        leave_behind(newer);
        leave_behind(bytes.first(bytes.size() - tail_bytes_));
        ring_next_ = ring_filled_ = 0;
        bytes = bytes.last(tail_bytes_);
    }
    while (!bytes.isEmpty()) {
        const qsizetype n = std::min(bytes.size(), tail_bytes_ - ring_next_);
        if (ring_filled_ == tail_bytes_) leave_behind(QByteArrayView(ring_.constData() + ring_next_, n));
        std::memcpy(ring_.data() + ring_next_, bytes.data(), size_t(n));
        ring_next_ = (ring_next_ + n) % tail_bytes_;
        ring_filled_ = std::min(ring_filled_ + n, tail_bytes_);
        bytes = bytes.sliced(n);
    }
}

// Bytes that no longer belong to the tail: the walk to its start goes over them.
void KeptOutput::leave_behind(QByteArrayView bytes) {
    if (!walks_) return;
    for (Encoding &encoding : encodings_) encoding.at_tail = encoding.cuts->scan(encoding.at_tail, bytes);
}

// The ring's bytes in the order they came: its older part, then its newer.
std::pair<QByteArrayView, QByteArrayView> KeptOutput::tail() const {
    const QByteArrayView ring(ring_.constData(), ring_filled_);
    if (ring_filled_ < tail_bytes_) return {ring, {}};
    return {ring.sliced(ring_next_), ring.first(ring_next_)};
}

// The output cut for one encoding: the start up to its last whole character, the line,
// the end from its first whole character on, which the tail's first bytes show as they
// stand in the stream, across the ring's seam.
QByteArray KeptOutput::cut_for(const Encoding &encoding, const QByteArray &head, qint64 left_out) const {
    auto [older, newer] = tail();
    QByteArray tail_start = older.first(std::min<qsizetype>(4, older.size())).toByteArray();
    tail_start += newer.first(std::min(4 - tail_start.size(), newer.size()));
    const qsizetype head_cut = encoding.cuts->cut_at_end(head);
    const qsizetype tail_cut = encoding.cuts->cut_at_start(encoding.at_tail, tail_start);
    const qsizetype from_older = std::min(tail_cut, older.size());
    older = older.sliced(from_older);
    newer = newer.sliced(tail_cut - from_older);

    const QByteArrayView kept_head = QByteArrayView(head).chopped(head_cut);
    QByteArray line = kept_head.endsWith('\n') ? QByteArray() : QByteArray("\n");  // a line of its own
    line += not_shown_line(left_out + head_cut + tail_cut);
    QByteArray kept;
    kept.reserve(kept_head.size() + line.size() + older.size() + newer.size());
    kept.append(kept_head).append(line).append(older).append(newer);
    return kept;
}

QByteArray KeptOutput::take(bool cut_short) {
    QByteArray kept = std::exchange(head_, {});
    const auto [older, newer] = tail();
    const qint64 left_out = seen_ - kept.size() - older.size() - newer.size();
    if (left_out > 0) {
        const QByteArray head = std::exchange(kept, {});
        for (const Encoding &encoding : encodings_) {
            kept = cut_for(encoding, head, left_out);
            if (&encoding == &encodings_.back() || encoding.decode(kept, cut_short)) break;
        }
    } else {
        kept.reserve(kept.size() + older.size() + newer.size());
        kept.append(older).append(newer);
    }
    ring_ = {};
    ring_next_ = ring_filled_ = 0;
    seen_ = 0;
    for (Encoding &encoding : encodings_) encoding.at_tail = 0;
    return kept;
}
