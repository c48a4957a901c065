// SPDX-License-Identifier: GPL-3.0-or-later
// The texts both programs read by their byte-order mark (MWEx.ini, the shared text buffer): a
// text that decodes without loss is saved back to the same bytes.
#include "fuzz/FuzzSupport.h"
#include "portable/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const portable::DecodedText decoded = portable::decodeWithBom(bytes);
    const QStringList lines = portable::splitLines(decoded.text);
    fuzz::expect(portable::splitLines(portable::joinLinesCrLf(lines)) == lines,
                 "lines joined and split again are the same lines");
    if (decoded.encoding == portable::TextEncoding::Utf8 &&
        portable::decodeUtf8Strict(bytes.mid(3)).has_value())
        fuzz::expect(portable::encodeWithBom(decoded.text, decoded.encoding) == bytes,
                     "a UTF-8 text is saved as its own bytes");
    return 0;
}
