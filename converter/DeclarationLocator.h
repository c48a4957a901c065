// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace recodio
{

// Where a charset declaration's value lies, in bytes of a page without byte-order mark or in
// characters of its decoded text: the same search on both.
struct DeclarationSpan {
    size_t key = 0; // where "charset=" (or the XML declaration's "encoding=") begins
    size_t start = 0;
    size_t end = 0;
};

class DeclarationLocator
{
public:
    // The first "charset=" (exact case) outside comments and its value: up to the closing quote
    // when the value is quoted, otherwise up to a blank, a quote, ";", ">", "/" or "<". A style
    // sheet's opening @charset "…"; is one too. Nothing when there is none, the value has no
    // end, or it is not an encoding name.
    static std::optional<DeclarationSpan> locate(std::string_view text);
    static std::optional<DeclarationSpan> locate(std::u16string_view text);

    // The quoted encoding value of an XML declaration that opens the text.
    static std::optional<DeclarationSpan> locateXmlEncoding(std::string_view text);
    static std::optional<DeclarationSpan> locateXmlEncoding(std::u16string_view text);
};

} // namespace recodio
