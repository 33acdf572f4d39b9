// What a child left behind, read as text: the same on every system, only the encodings
// differ (locale_text.h).
#include "child_run.h"

#include "locale_text.h"

#include <utility>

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

std::optional<QString> decode_output(const QByteArray &bytes, bool cut_short) {
    std::optional<QString> text;
    for (const Decoder decode : output_decoders())
        if ((text = decode(bytes, cut_short))) break;
    if (text && text->contains(u'\r')) {
        text->replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text->replace(u'\r', u'\n');
    }
    return text;
}
