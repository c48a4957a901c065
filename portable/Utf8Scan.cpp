// SPDX-License-Identifier: GPL-3.0-or-later
#include "portable/Utf8Scan.h"

namespace portable
{

// Walks the bytes once, passing over ASCII and counting complete multi-byte characters apart from
// broken ones; after a broken one it either stops or goes on at the first byte that did not fit.
Utf8Scan scanUtf8(QByteArrayView bytes, Utf8ScanEnd end)
{
    Utf8Scan scan;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The bytes a lead byte needs after it, and the range of the first one.
        int need = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            need = 2;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            need = 3;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        }
        ++i;
        int got = 0;
        // The byte that breaks a sequence is not consumed but read again as a possible lead: E3 81
        // 41 counts one invalid for E3 81, then 41 passes as ASCII.
        while (got < need && i < n && p[i] >= lo && p[i] <= hi) {
            ++got;
            ++i;
            lo = 0x80;
            hi = 0xBF;
        }
        if (need > 0 && got == need) {
            ++scan.valid;
        } else {
            ++scan.invalid;
            if (end == Utf8ScanEnd::AtFirstInvalid)
                break;
        }
    }
    return scan;
}

} // namespace portable
