// Strict UTF-8, as output is read on every system where it is the encoding.
#include "locale_text.h"

#include <QStringDecoder>

std::optional<QString> from_utf8(QByteArrayView bytes, bool cut_short) {
    // Keep a leading byte-order mark: the dialog shows the output with nothing cut. A
    // decoder that keeps state holds back an unfinished character instead of failing.
    QStringDecoder decoder(QStringConverter::Utf8,
                           cut_short ? QStringConverter::Flag::ConvertInitialBom
                                     : QStringConverter::Flag::ConvertInitialBom |
                                           QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}
