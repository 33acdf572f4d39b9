// The start and the end of a long output, cut where a character begins or ends in the
// encoding the output is read in (character_cuts.h). Where it may be read in more than
// one, as on Windows, whose output is read line by line, each cut is made for the line
// it falls in: for the first encoding that reads what is kept of that line.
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

// The first line of the tail, up to its line break or the end, across the ring's seam;
// last: it ends the stream.
QByteArray KeptOutput::tail_first_line(bool &last) const {
    const auto [older, newer] = tail();
    qsizetype newline = older.indexOf('\n');
    last = false;
    if (newline >= 0) return older.first(newline + 1).toByteArray();
    newline = newer.indexOf('\n');
    last = newline < 0;
    QByteArray line = older.toByteArray();
    return line.append(last ? newer : newer.first(newline + 1));
}

// How many bytes at the head's end belong to a character it does not hold whole, in the
// encoding that its last line is then read in: the first in which what is kept of that
// line is text, as decode_output chooses for each line.
qsizetype KeptOutput::head_cut(const QByteArray &head) const {
    const QByteArrayView last_line = QByteArrayView(head).sliced(head.lastIndexOf('\n') + 1);
    qsizetype cut = 0;
    for (const Encoding &encoding : encodings_) {
        cut = encoding.cuts->cut_at_end(last_line);
        if (&encoding == &encodings_.back() || encoding.decode(last_line.chopped(cut), false))
            break;
    }
    return cut;
}

// How many bytes at the tail's start belong to a character begun before it, in the
// encoding that its first line is then read in, found the same way. The tail's first
// bytes are looked at as they stand in the stream.
qsizetype KeptOutput::tail_cut(bool cut_short) const {
    const auto [older, newer] = tail();
    QByteArray start = older.first(std::min<qsizetype>(4, older.size())).toByteArray();
    start += newer.first(std::min(4 - start.size(), newer.size()));
    if (encodings_.size() == 1)
        return encodings_.front().cuts->cut_at_start(encodings_.front().at_tail, start);
    bool last = false;
    const QByteArray line = tail_first_line(last);
    qsizetype cut = 0;
    for (const Encoding &encoding : encodings_) {
        cut = encoding.cuts->cut_at_start(encoding.at_tail, start);
        if (&encoding == &encodings_.back() ||
            encoding.decode(QByteArrayView(line).sliced(cut), cut_short && last))
            break;
    }
    return cut;
}

// The start up to its last whole character, the line, the end from its first whole
// character on.
QByteArray KeptOutput::cut_between(const QByteArray &head, qint64 left_out, bool cut_short) const {
    const qsizetype head_cut = this->head_cut(head), tail_cut = this->tail_cut(cut_short);
    auto [older, newer] = tail();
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
        kept = cut_between(std::exchange(kept, {}), left_out, cut_short);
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
