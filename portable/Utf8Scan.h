// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

namespace portable
{

// What a strict reading of bytes as UTF-8 finds: no overlong forms, no surrogates, nothing above
// U+10FFFF.
struct Utf8Scan {
    qsizetype valid = 0;   // multi-byte characters that are well formed
    qsizetype invalid = 0; // bytes that start no well-formed character; a character cut short
                           // counts once, as its decoding shows one U+FFFD
};

enum class Utf8ScanEnd { AtEnd, AtFirstInvalid };

// Scans bytes; with AtFirstInvalid it stops there, for a yes-or-no answer on long text.
Utf8Scan scanUtf8(QByteArrayView bytes, Utf8ScanEnd end = Utf8ScanEnd::AtEnd);

} // namespace portable
