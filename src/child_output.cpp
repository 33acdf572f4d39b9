// What a child left behind, read as text: the same on every system, only the encodings
// differ (locale_text.h).
#include "child_run.h"

#include "locale_text.h"

#include <algorithm>
#include <utility>

namespace {

bool ascii_only(QByteArrayView bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

// Output whose lines are not all in one encoding (on Windows cmd's own UTF-8 beside a
// program's code page), each line in the first encoding that reads it. Consecutive lines
// read in the same one are read together, and a line of ASCII alone, which every encoding
// reads alike, goes with its neighbours: the encoding sees a writer's lines as a whole.
std::optional<QString> decode_lines(const std::vector<Decoder> &decoders, QByteArrayView bytes,
                                    bool cut_short) {
    const std::vector<Decoder> earlier(decoders.begin(), decoders.end() - 1);
    QString text;
    qsizetype run_start = 0;
    Decoder run_decoder = nullptr;  // none yet: the run holds ASCII alone so far
    const auto read_run = [&](qsizetype end) {
        const bool to_the_end = end == bytes.size();
        const Decoder decode = run_decoder ? run_decoder : decoders.front();
        const std::optional<QString> part =
            decode(bytes.sliced(run_start, end - run_start), cut_short && to_the_end);
        if (part) text += *part;
        run_start = end;
        return part.has_value();
    };
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype newline = bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        const QByteArrayView line = bytes.sliced(start, end - start);
        if (!ascii_only(line)) {
            // Not tried in the last: reading the run in it says whether it reads the line.
            Decoder decode = first_reading(earlier, line, cut_short && newline < 0);
            if (!decode) decode = decoders.back();
            if (run_decoder && decode != run_decoder && !read_run(start)) return std::nullopt;
            run_decoder = decode;
        }
        start = end;
    }
    if (!read_run(bytes.size())) return std::nullopt;
    return text;
}

}  // namespace

ChildTexts read_texts(ChildResult &child, const QString &what) {
    if (child.status == ChildResult::Status::FailedToStart)
        return {{}, {}, QStringLiteral("cannot start %1: %2").arg(what, child.failure)};
    std::optional<QString> out =
        decode_output(std::exchange(child.out, {}), child.stopped);
    std::optional<QString> err =
        decode_output(std::exchange(child.err, {}), child.stopped);
    if (!out || !err) return {{}, {}, QStringLiteral("the output of %1 is not text").arg(what)};
    return {std::move(*out), std::move(*err), std::nullopt};
}

// Most output is in one encoding, the first: read whole, at once.
std::optional<QString> decode_output(const QByteArray &bytes, bool cut_short) {
    const std::vector<Decoder> decoders = output_decoders();
    std::optional<QString> text = decoders.front()(bytes, cut_short);
    if (!text && decoders.size() > 1) text = decode_lines(decoders, bytes, cut_short);
    if (text && text->contains(u'\r')) {
        text->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text->replace(u'\r', u'\n');
    }
    return text;
}
