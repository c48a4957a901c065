#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace recodio
{

// Code page 932 decoding through tables derived, at first use, from glibc iconv's own "CP932"
// mapping: the same characters and the same verdict on invalid bytes as iconv, several times
// faster than calling iconv on a whole page.
class Cp932Decoder
{
public:
    // The text, or nullopt when any byte is not valid code page 932 (no replacement characters).
    static std::optional<QString> decode(QByteArrayView bytes);
};

} // namespace recodio
