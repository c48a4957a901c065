// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/DeclarationLocator.h"

namespace recodio
{

namespace
{

template <typename Ch> bool isBlank(Ch c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

template <typename Ch> bool endsUnquotedValue(Ch c)
{
    return isBlank(c) || c == '"' || c == '\'' || c == ';' || c == '>' || c == '/' || c == '<';
}

// Encoding names are letters, digits and a few marks; anything else (a path, a script, an
// iconv option such as "//IGNORE") means this is not a declaration.
template <typename Ch> bool isLabelText(std::basic_string_view<Ch> value)
{
    size_t begin = 0;
    size_t end = value.size();
    while (begin < end && isBlank(value[begin]))
        ++begin;
    while (end > begin && isBlank(value[end - 1]))
        --end;
    for (size_t i = begin; i < end; ++i) {
        const Ch c = value[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':' ||
                        c == '+' || c == '(' || c == ')';
        if (!ok)
            return false;
    }
    return true;
}

// The same search on the raw bytes of a file without byte-order mark and on decoded text.
// A declaration inside a comment is not the page's: old pages often keep a Latin one there
// above the real one.
template <typename Ch> std::optional<DeclarationSpan> locateIn(std::basic_string_view<Ch> s)
{
    using View = std::basic_string_view<Ch>;
    static constexpr Ch atCharset[] = {'@', 'c', 'h', 'a', 'r', 's', 'e', 't', ' ', '"'};
    static constexpr Ch key[] = {'c', 'h', 'a', 'r', 's', 'e', 't', '='};
    static constexpr Ch open[] = {'<', '!', '-', '-'};
    static constexpr Ch close[] = {'-', '-', '>'};
    // A style sheet declares itself at its very start, always quoted with double quotes.
    if (s.substr(0, 10) == View(atCharset, 10)) {
        const size_t end = s.find('"', 10);
        if (end == View::npos || !isLabelText(s.substr(10, end - 10)))
            return std::nullopt;
        return DeclarationSpan{0, 10, end};
    }
    size_t from = 0;
    size_t at = View::npos;
    for (;;) {
        at = s.find(View(key, 8), from);
        const size_t comment = s.find(View(open, 4), from);
        if (at == View::npos || comment == View::npos || at < comment)
            break;
        const size_t end = s.find(View(close, 3), comment + 4);
        if (end == View::npos)
            return std::nullopt;
        from = end + 3;
    }
    if (at == View::npos)
        return std::nullopt;
    const size_t p = at + 8;
    DeclarationSpan span;
    if (p < s.size() && (s[p] == '"' || s[p] == '\'')) {
        const size_t close = s.find(s[p], p + 1);
        if (close == View::npos)
            return std::nullopt;
        span = {at, p + 1, close};
    } else {
        size_t e = p;
        while (e < s.size() && isBlank(s[e]))
            ++e;
        while (e < s.size() && !endsUnquotedValue(s[e]))
            ++e;
        if (e >= s.size())
            return std::nullopt;
        span = {at, p, e};
    }
    if (!isLabelText(s.substr(span.start, span.end - span.start)))
        return std::nullopt;
    return span;
}

// The encoding value of an XML declaration that opens the text, quoted.
template <typename Ch> std::optional<DeclarationSpan> locateXmlIn(std::basic_string_view<Ch> s)
{
    using View = std::basic_string_view<Ch>;
    static constexpr Ch xml[] = {'<', '?', 'x', 'm', 'l'};
    static constexpr Ch key[] = {'e', 'n', 'c', 'o', 'd', 'i', 'n', 'g', '='};
    static constexpr Ch end[] = {'?', '>'};
    size_t begin = 0;
    while (begin < s.size() && isBlank(s[begin]))
        ++begin;
    if (s.substr(begin, 5) != View(xml, 5))
        return std::nullopt;
    const size_t close = s.find(View(end, 2), begin);
    const size_t at = s.substr(0, close == View::npos ? 0 : close).find(View(key, 9), begin);
    if (at == View::npos)
        return std::nullopt;
    const size_t p = at + 9;
    if (p >= close || (s[p] != '"' && s[p] != '\''))
        return std::nullopt;
    const size_t q = s.find(s[p], p + 1);
    if (q == View::npos || q > close || !isLabelText(s.substr(p + 1, q - p - 1)))
        return std::nullopt;
    return DeclarationSpan{at, p + 1, q};
}

} // namespace

std::optional<DeclarationSpan> DeclarationLocator::locate(std::string_view text)
{
    return locateIn(text);
}

std::optional<DeclarationSpan> DeclarationLocator::locate(std::u16string_view text)
{
    return locateIn(text);
}

std::optional<DeclarationSpan> DeclarationLocator::locateXmlEncoding(std::string_view text)
{
    return locateXmlIn(text);
}

std::optional<DeclarationSpan> DeclarationLocator::locateXmlEncoding(std::u16string_view text)
{
    return locateXmlIn(text);
}

} // namespace recodio
