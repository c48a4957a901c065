// SPDX-License-Identifier: GPL-3.0-or-later
// The declaration search on bytes and on the same bytes as text finds the same spans.
#include "converter/DeclarationLocator.h"
#include "fuzz/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using recodio::DeclarationLocator;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::u16string wide(bytes.begin(), bytes.end());
    // Where char is signed, the copy above sign-extends: byte 0xE9 arrives as 0xFFE9. The cast
    // through unsigned char brings it back to 0x00E9, so each unit equals its byte and offsets in
    // both forms can be compared directly.
    for (char16_t& c : wide)
        c = char16_t(static_cast<unsigned char>(c));
    const auto same = [](const auto& a, const auto& b) {
        // Two empty results match; the offsets are read only once both sides are known to hold a
        // span.
        return a.has_value() == b.has_value() &&
               (!a || (a->key == b->key && a->start == b->start && a->end == b->end));
    };
    const auto narrow = DeclarationLocator::locate(bytes);
    fuzz::expect(same(narrow, DeclarationLocator::locate(std::u16string_view(wide))),
                 "charset= found alike");
    // Equal offsets pass, so an empty value or one ending at the last byte is accepted.
    if (narrow)
        fuzz::expect(narrow->key <= narrow->start && narrow->start <= narrow->end &&
                         narrow->end <= size,
                     "the span lies in the text");
    fuzz::expect(same(DeclarationLocator::locateXmlEncoding(bytes),
                      DeclarationLocator::locateXmlEncoding(std::u16string_view(wide))),
                 "encoding= found alike");
    return 0;
}
