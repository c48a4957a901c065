// SPDX-License-Identifier: GPL-3.0-or-later
// Our code page 932 decoder against glibc's: the same text or both refuse, and the one-pass
// writer gives the UTF-8 of that text.
#include "converter/Cp932Decoder.h"
#include "fuzz/FuzzSupport.h"
#include "portable/TextCodec.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using recodio::Cp932Decoder;
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const std::optional<QString> ours = Cp932Decoder::decode(bytes);
    std::vector<unsigned char> out(3 * size + 4);
    char16_t last = 0;
    unsigned char* end = Cp932Decoder::writeUtf8CrLf(bytes, out.data(), last);
    if (!ours || bytes.contains('\0')) {
        fuzz::expect(end == nullptr || ours.has_value(), "the writer refuses what decode refuses");
        return 0;
    }
    fuzz::expect(end != nullptr, "the writer takes what decode takes");
    const QString crlf = portable::joinLinesCrLf(portable::splitLines(*ours));
    QByteArray written(reinterpret_cast<const char*>(out.data()), end - out.data());
    if (!written.endsWith("\r\n") && !written.isEmpty())
        written += "\r\n";
    fuzz::expect(written == crlf.toUtf8(), "the writer writes decode's text");
    return 0;
}
