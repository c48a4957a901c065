// SPDX-License-Identifier: GPL-3.0-or-later
// The charset detector (uchardet behind our wrapper) on any bytes, whole and fed in pieces as a
// page is read: what it is looked at for is memory safety, its verdict is only a hint.
#include "fuzz/FuzzSupport.h"
#include "portable/CharsetDetector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const portable::CharsetDetector::Verdict whole = portable::CharsetDetector::detect(bytes);
    fuzz::expect(whole.name.size() < 64, "a verdict is a charset's name");
    portable::CharsetDetector pieces;
    for (qsizetype at = 0; at < bytes.size(); at += 7)
        pieces.feed(QByteArrayView(bytes).sliced(at, std::min<qsizetype>(7, bytes.size() - at)));
    (void)pieces.finish();
    return 0;
}
