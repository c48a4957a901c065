// SPDX-License-Identifier: GPL-3.0-or-later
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

    // The bytes straight to UTF-8 with every line break written as CR LF, at out, which has
    // room for three bytes per input byte and one more. last is the character before (0 at
    // the start) and becomes the last one written, so that a CR LF split between two calls
    // stays one break. Returns the end of what was written, or nullptr when a byte is not code
    // page 932, a pair is cut at the end, or a NUL occurs.
    static unsigned char* writeUtf8CrLf(QByteArrayView bytes, unsigned char* out, char16_t& last);
};

} // namespace recodio
