#include "converter/CharsetRewrite.h"

#include "converter/Cp932Decoder.h"
#include "platform/CharsetDetector.h"
#include "platform/TextCodec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string_view>
#include <unistd.h>
#include <variant>

namespace recodio
{

namespace
{

const QString kUtf8Value = QStringLiteral("UTF-8");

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

struct Span {
    size_t key = 0; // where "charset=" begins
    size_t start = 0;
    size_t end = 0;
};

// The same search on the raw bytes of a file without byte-order mark and on decoded text.
// A declaration inside a comment is not the page's: old pages often keep a Latin one there
// above the real one.
template <typename Ch> std::optional<Span> locate(std::basic_string_view<Ch> s)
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
        return Span{0, 10, end};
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
    Span span;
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
template <typename Ch> std::optional<Span> locateXmlEncoding(std::basic_string_view<Ch> s)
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
    return Span{at, p + 1, q};
}

RewriteBranch classify(const QString& value)
{
    if (value.contains(QLatin1String("Shift_JIS")))
        return RewriteBranch::ShiftJis;
    if (value.contains(QLatin1String("UTF-8")))
        return RewriteBranch::AlreadyUtf8;
    return RewriteBranch::Other;
}

enum class Utf8Check { Ascii, Valid, Invalid };

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
Utf8Check checkUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    bool nonAscii = false;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        nonAscii = true;
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0)
                low = 0xA0;
            else if (b == 0xED)
                high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0)
                low = 0x90;
            else if (b == 0xF4)
                high = 0x8F;
        } else {
            return Utf8Check::Invalid;
        }
        if (i + length > n)
            return Utf8Check::Invalid;
        if (p[i + 1] < low || p[i + 1] > high)
            return Utf8Check::Invalid;
        for (int k = 2; k < length; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return Utf8Check::Invalid;
        }
        i += length;
    }
    return nonAscii ? Utf8Check::Valid : Utf8Check::Ascii;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    if (checkUtf8(bytes) == Utf8Check::Invalid)
        return std::nullopt;
    // Validated already; a mark at the start of the body is text and stays.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return QString(decoder.decode(bytes));
}

std::optional<QString> decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size() / 2;
    QString text(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char a = p[2 * i];
        const unsigned char b = p[2 * i + 1];
        o[i] = bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    }
    // A lone surrogate has no UTF-8 form.
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(o[i])) {
            if (i + 1 >= n || !QChar::isLowSurrogate(o[i + 1]))
                return std::nullopt;
            ++i;
        } else if (QChar::isLowSurrogate(o[i])) {
            return std::nullopt;
        }
    }
    return text;
}

// glibc reads the bytes 0x80 to 0xA0 of EUC-JP as C1 controls, so that Shift_JIS text would
// pass as EUC-JP; browsers refuse them, and so do we.
bool eucJpBytes(QByteArrayView bytes)
{
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b != 0x8E && b != 0x8F && (b < 0xA1 || b > 0xFE))
            return false;
    }
    return true;
}

std::optional<QString> decodeAs(const QByteArray& bytes, const QByteArray& charset)
{
    if (charset == "CP932")
        return Cp932Decoder::decode(bytes);
    if (charset == "UTF-8")
        return decodeUtf8(bytes);
    if (charset.toUpper() == "EUC-JP" && !eucJpBytes(bytes))
        return std::nullopt;
    return platform::decodeStrict(bytes, charset.constData());
}

bool iconvKnows(const QByteArray& name)
{
    const iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

std::optional<CharsetDeclaration> toDeclaration(QStringView text, Span span)
{
    CharsetDeclaration d;
    d.valueStart = static_cast<qsizetype>(span.start);
    d.valueEnd = static_cast<qsizetype>(span.end);
    d.value = text.sliced(d.valueStart, d.valueEnd - d.valueStart).toString();
    return d;
}

// The plan without its new text, and what the new text is made of.
struct Analysis {
    RewritePlan plan;
    QString text;
    CharsetDeclaration declaration;
    std::optional<Span> xml; // an XML declaration's encoding before it, changed with it
};

// The text is final: a NUL would end it when split into lines, so such a file is kept whole.
Analysis accept(RewritePlan plan, QString text, CharsetDeclaration declaration)
{
    if (text.contains(QChar(0)))
        plan.branch = RewriteBranch::Unreadable;
    const std::optional<Span> xml = locateXmlEncoding(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
    Analysis a{std::move(plan), std::move(text), std::move(declaration), std::nullopt};
    if (xml && qsizetype(xml->end) < a.declaration.valueStart)
        a.xml = xml;
    return a;
}

Analysis rejected(RewritePlan plan, RewriteBranch branch)
{
    plan.branch = branch;
    return {std::move(plan), {}, {}, {}};
}

// Writes UTF-8 with every line break made CR LF, across pieces of one text.
class Utf8DocumentWriter
{
public:
    explicit Utf8DocumentWriter(qsizetype units) : m_out(3 + 3 * units + 2, Qt::Uninitialized)
    {
        m_o = reinterpret_cast<unsigned char*>(m_out.data());
        *m_o++ = 0xEF;
        *m_o++ = 0xBB;
        *m_o++ = 0xBF;
    }

    void write(QStringView piece)
    {
        const char16_t* s = reinterpret_cast<const char16_t*>(piece.utf16());
        const qsizetype n = piece.size();
        // Locals: stores through an unsigned char pointer could alias the members.
        unsigned char* o = m_o;
        char16_t last = m_last;
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = s[i];
            if (c < 0x80) {
                if (c != '\r' && c != '\n') {
                    *o++ = static_cast<unsigned char>(c);
                } else if (!(c == '\n' && last == '\r')) {
                    // The LF of a CR LF was written with its CR.
                    *o++ = '\r';
                    *o++ = '\n';
                }
            } else if (c >= 0x800 && !QChar::isSurrogate(c)) {
                // Kana and kanji, the bulk of a Japanese page: one four-byte store, of which the
                // fourth byte is overwritten next (the buffer keeps room for the final CR LF).
                const quint32 packed = 0x008080E0u | quint32(c >> 12) |
                                       quint32((c >> 6) & 0x3F) << 8 | quint32(c & 0x3F) << 16;
                qToLittleEndian(packed, o);
                o += 3;
            } else if (c < 0x800) {
                *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
                *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                const char32_t u = QChar::surrogateToUcs4(c, s[i + 1]);
                ++i;
                *o++ = static_cast<unsigned char>(0xF0 | (u >> 18));
                *o++ = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
                *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
                *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
            } else {
                // A lone surrogate has no UTF-8 form; plan() never lets one through.
                *o++ = 0xEF;
                *o++ = 0xBF;
                *o++ = 0xBD;
            }
            last = c;
        }
        m_o = o;
        m_last = last;
        m_empty = m_empty && n == 0;
    }

    // The last line gets its CR LF too.
    QByteArray finish()
    {
        if (!m_empty && m_last != '\r' && m_last != '\n') {
            *m_o++ = '\r';
            *m_o++ = '\n';
        }
        m_out.truncate(m_o - reinterpret_cast<unsigned char*>(m_out.data()));
        return std::move(m_out);
    }

private:
    QByteArray m_out;
    unsigned char* m_o = nullptr;
    char16_t m_last = 0;
    bool m_empty = true;
};

enum class Script { Neutral, Japanese, Foreign };

// What a character says about a reading of a Japanese school page. Letters of Latin, Greek,
// Cyrillic and the scripts after them, controls and private-use characters are what Japanese
// bytes become when read in the wrong encoding.
Script scriptOf(char16_t c)
{
    if (c < 0x20)
        return (c == '\t' || c == '\n' || c == '\r' || c == '\f') ? Script::Neutral
                                                                  : Script::Foreign;
    if (c <= 0x80) // 0x80 is how browsers read that byte of a Shift_JIS page
        return Script::Neutral;
    if (c < 0x800)
        return Script::Foreign;
    if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF9F) ||
        (c >= 0xFFE0 && c <= 0xFFE5))
        return Script::Japanese;
    if ((c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD)
        return Script::Foreign;
    return Script::Neutral;
}

struct Tally {
    qsizetype japanese = 0;
    qsizetype foreign = 0;
    bool japaneseLike() const { return japanese > foreign; }
};

Tally tally(QStringView text)
{
    Tally t;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 && c >= 0x20)
            continue;
        // A half-width comma or middle dot before half-width kana is how EUC-JP kana read in
        // code page 932 (A4 xx, A5 xx): one such pair per character.
        if ((c == 0xFF64 || c == 0xFF65) && i + 1 < n && text[i + 1].unicode() >= 0xFF66 &&
            text[i + 1].unicode() <= 0xFF9F) {
            ++t.foreign;
            continue;
        }
        switch (scriptOf(c)) {
        case Script::Japanese:
            ++t.japanese;
            break;
        case Script::Foreign:
            ++t.foreign;
            break;
        case Script::Neutral:
            break;
        }
    }
    return t;
}

// The detector's name in the spelling of the readings.
QByteArray readingName(QByteArray name)
{
    name = name.toUpper();
    if (name == "SHIFT_JIS" || name == "WINDOWS-31J" || name == "CP932")
        return "CP932";
    if (name == "WINDOWS-1252" || name == "ISO-8859-1")
        return "CP1252";
    return name;
}

// The encodings a page without byte-order mark may be in: the declared one first, then those
// Japanese pages are really found in. ISO-2022-JP only counts when it has escapes to show.
QList<QByteArray> candidates(const QByteArray& bytes, const QByteArray& declared)
{
    QList<QByteArray> names = {declared, "CP932", "UTF-8", "EUC-JP"};
    if (bytes.contains('\x1B'))
        names << "ISO-2022-JP";
    QList<QByteArray> unique;
    QList<QByteArray> seen;
    for (const QByteArray& name : names) {
        const QByteArray key = readingName(name);
        if (!seen.contains(key)) {
            seen << key;
            unique << name;
        }
    }
    return unique;
}

// Whether code page 932 is the only reading the page can have, found cheaply: the others fail
// on the first byte they cannot take, which in a Shift_JIS page comes early.
bool onlyCp932(const QByteArray& bytes, const QByteArray& declared)
{
    for (const QByteArray& name : candidates(bytes, declared)) {
        if (readingName(name) == "CP932")
            continue;
        if (readingName(name) == "UTF-8") {
            if (checkUtf8(bytes) != Utf8Check::Invalid)
                return false;
        } else if (decodeAs(bytes, name)) {
            return false;
        }
    }
    return true;
}

struct Reading {
    QByteArray charset;
    QString text;
    Tally tally;
};

// The one plausible reading of a page without byte-order mark, or why there is none: every
// candidate decoded strictly; a reading that is not Japanese-like loses to one that is; when
// several remain, the detector's verdict must name one of them.
std::variant<Reading, RewriteBranch> chooseReading(const QByteArray& bytes,
                                                   const QByteArray& declared)
{
    QList<Reading> readings;
    for (const QByteArray& name : candidates(bytes, declared)) {
        std::optional<QString> text = decodeAs(bytes, name);
        if (!text)
            continue;
        const bool same = std::any_of(readings.cbegin(), readings.cend(),
                                      [&](const Reading& r) { return r.text == *text; });
        if (!same)
            readings.append({name, std::move(*text), {}});
    }
    if (readings.isEmpty())
        return RewriteBranch::Unreadable;
    if (readings.size() == 1)
        return std::move(readings.first());
    for (Reading& r : readings)
        r.tally = tally(r.text);
    if (std::any_of(readings.cbegin(), readings.cend(),
                    [](const Reading& r) { return r.tally.japaneseLike(); }))
        readings.removeIf([](const Reading& r) { return !r.tally.japaneseLike(); });
    if (readings.size() == 1)
        return std::move(readings.first());
    const QByteArray verdict = readingName(platform::CharsetDetector::detect(bytes).name);
    for (Reading& r : readings) {
        if (readingName(r.charset) == verdict)
            return std::move(r);
    }
    return RewriteBranch::Ambiguous;
}

Analysis analyse(const QByteArray& bytes)
{
    RewritePlan plan;
    const platform::TextEncoding bom = platform::detectEncoding(bytes);
    if (bom != platform::TextEncoding::Ansi) {
        const QByteArrayView body =
            QByteArrayView(bytes).sliced(platform::byteOrderMark(bom).size());
        std::optional<QString> text;
        switch (bom) {
        case platform::TextEncoding::Utf8:
            plan.charset = "UTF-8";
            text = decodeUtf8(body);
            break;
        case platform::TextEncoding::Utf16LE:
            plan.charset = "UTF-16LE";
            text = decodeUtf16(body, false);
            break;
        case platform::TextEncoding::Utf16BE:
            plan.charset = "UTF-16BE";
            text = decodeUtf16(body, true);
            break;
        case platform::TextEncoding::Ansi:
            break;
        }
        if (!text)
            return rejected(std::move(plan), RewriteBranch::Unreadable);
        std::optional<CharsetDeclaration> decl = CharsetRewrite::findDeclaration(*text);
        if (!decl)
            return rejected(std::move(plan), RewriteBranch::NoDeclaration);
        plan.declared = decl->value;
        plan.branch = classify(plan.declared);
        if (!plan.rewrites())
            return {std::move(plan), {}, {}, {}};
        return accept(std::move(plan), std::move(*text), std::move(*decl));
    }

    // Without a mark the declaration is found in the bytes first; it is a hint, not the truth.
    const std::optional<Span> raw =
        locate(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!raw)
        return rejected(std::move(plan), RewriteBranch::NoDeclaration);
    plan.declared = QString::fromLatin1(bytes.constData() + raw->start,
                                        static_cast<qsizetype>(raw->end - raw->start));
    plan.branch = classify(plan.declared);
    if (!plan.rewrites())
        return {std::move(plan), {}, {}, {}};
    std::variant<Reading, RewriteBranch> choice =
        chooseReading(bytes, CharsetRewrite::charsetForLabel(plan.declared));
    if (const RewriteBranch* kept = std::get_if<RewriteBranch>(&choice))
        return rejected(std::move(plan), *kept);
    Reading& reading = std::get<Reading>(choice);
    plan.charset = reading.charset;
    // The declaration must read the same in the decoded text; a "charset=" made of the second
    // bytes of double-byte characters, or an encoding that is not ASCII-compatible, does not.
    std::optional<CharsetDeclaration> decl = CharsetRewrite::findDeclaration(reading.text);
    if (!decl || decl->value != plan.declared)
        return rejected(std::move(plan), RewriteBranch::Unreadable);
    return accept(std::move(plan), std::move(reading.text), std::move(*decl));
}

// Code page 932 bytes to the saved form in one pass, with the values at spans (in order) made
// UTF-8. Nothing when the bytes need the careful path: invalid bytes, a NUL, or a key whose
// first letter is the second byte of a double-byte character.
std::optional<QByteArray> writeCp932(const QByteArray& bytes, const QList<Span>& spans)
{
    const QByteArrayView all(bytes);
    QByteArray out(3 + 3 * bytes.size() + 16 + 5 * spans.size(), Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    *o++ = 0xEF;
    *o++ = 0xBB;
    *o++ = 0xBF;
    char16_t last = 0;
    size_t from = 0;
    for (const Span& span : spans) {
        // Up to the key alone first: a pair cut there means the key is not where it seemed.
        o = Cp932Decoder::writeUtf8CrLf(all.sliced(qsizetype(from), qsizetype(span.key - from)), o,
                                        last);
        if (o)
            o = Cp932Decoder::writeUtf8CrLf(
                all.sliced(qsizetype(span.key), qsizetype(span.start - span.key)), o, last);
        if (!o)
            return std::nullopt;
        std::memcpy(o, "UTF-8", 5);
        o += 5;
        last = '8';
        from = span.end;
    }
    o = Cp932Decoder::writeUtf8CrLf(all.sliced(qsizetype(from)), o, last);
    if (!o)
        return std::nullopt;
    if (last != '\r' && last != '\n') {
        *o++ = '\r';
        *o++ = '\n';
    }
    out.truncate(o - reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

} // namespace

std::optional<CharsetDeclaration> CharsetRewrite::findDeclaration(QStringView text)
{
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<size_t>(text.size()));
    const std::optional<Span> span = locate(view);
    if (!span)
        return std::nullopt;
    return toDeclaration(text, *span);
}

QByteArray CharsetRewrite::charsetForLabel(const QString& value)
{
    if (value.contains(QLatin1String("Shift_JIS")))
        return "CP932";
    const QString label = value.trimmed().toLower();
    static const QStringList cp932 = {"shift_jis",  "shift-jis",   "sjis",  "x-sjis", "ms_kanji",
                                      "csshiftjis", "windows-31j", "cp932", "ms932",  "x-ms-cp932"};
    // Browsers read these as windows-1252, and so do the pages' authors.
    static const QStringList latin = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1",
                                      "us-ascii",   "ascii",     "cp819",      "ibm819"};
    // A page that reached us as bytes of ASCII is not UTF-16; browsers read it as UTF-8.
    static const QStringList utf8 = {"utf-8",  "utf8",     "unicode-1-1-utf-8",
                                     "utf-16", "utf-16le", "utf-16be"};
    if (label.isEmpty() || cp932.contains(label))
        return "CP932";
    if (latin.contains(label))
        return "CP1252";
    if (utf8.contains(label))
        return "UTF-8";
    if (label == QLatin1String("x-euc-jp") || label == QLatin1String("eucjp"))
        return "EUC-JP";
    const QByteArray name = label.toLatin1();
    return iconvKnows(name) ? name : QByteArray("CP932");
}

RewritePlan CharsetRewrite::plan(const QByteArray& bytes)
{
    Analysis a = analyse(bytes);
    if (a.plan.rewrites()) {
        const QStringView text(a.text);
        qsizetype from = 0;
        a.plan.text.reserve(text.size() + 2 * kUtf8Value.size());
        if (a.xml) {
            a.plan.text.append(text.first(qsizetype(a.xml->start)));
            a.plan.text.append(kUtf8Value);
            from = qsizetype(a.xml->end);
        }
        a.plan.text.append(text.sliced(from, a.declaration.valueStart - from));
        a.plan.text.append(kUtf8Value);
        a.plan.text.append(text.sliced(a.declaration.valueEnd));
    }
    return std::move(a.plan);
}

QByteArray CharsetRewrite::encodeUtf8Document(QStringView text)
{
    Utf8DocumentWriter writer(text.size());
    writer.write(text);
    return writer.finish();
}

RewritePlan CharsetRewrite::convert(const QByteArray& bytes)
{
    // The common case, a Shift_JIS page without mark that reads in no other way, in one pass
    // from the bytes.
    if (platform::detectEncoding(bytes) == platform::TextEncoding::Ansi) {
        const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
        const std::optional<Span> raw = locate(view);
        if (raw) {
            RewritePlan plan;
            plan.declared = QString::fromLatin1(bytes.constData() + raw->start,
                                                static_cast<qsizetype>(raw->end - raw->start));
            plan.branch = classify(plan.declared);
            const QByteArray declared = plan.rewrites() ? charsetForLabel(plan.declared) : "";
            if (plan.rewrites() && onlyCp932(bytes, declared)) {
                QList<Span> spans;
                const std::optional<Span> xml = locateXmlEncoding(view);
                if (xml && xml->end < raw->key)
                    spans << *xml;
                spans << *raw;
                if (std::optional<QByteArray> saved = writeCp932(bytes, spans)) {
                    plan.charset = "CP932";
                    plan.saved = std::move(*saved);
                    return plan;
                }
            }
        }
    }
    Analysis a = analyse(bytes);
    if (a.plan.rewrites()) {
        // Straight from the pieces, without first joining them into the new text.
        const QStringView text(a.text);
        Utf8DocumentWriter writer(text.size() + 2 * kUtf8Value.size());
        qsizetype from = 0;
        if (a.xml) {
            writer.write(text.first(qsizetype(a.xml->start)));
            writer.write(kUtf8Value);
            from = qsizetype(a.xml->end);
        }
        writer.write(text.sliced(from, a.declaration.valueStart - from));
        writer.write(kUtf8Value);
        writer.write(text.sliced(a.declaration.valueEnd));
        a.plan.saved = writer.finish();
    }
    return std::move(a.plan);
}

std::optional<QByteArray> CharsetRewrite::rewrite(const QByteArray& bytes)
{
    RewritePlan p = convert(bytes);
    if (!p.rewrites())
        return std::nullopt;
    return std::move(p.saved);
}

} // namespace recodio

namespace recodio
{

namespace
{

constexpr qint64 kPiece = 1024 * 1024;

bool readAt(int fd, char* to, qint64 length, qint64 offset)
{
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, to + done, size_t(length - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The next piece from offset: it ends after a byte under 0x40, which is never inside a
// character of code page 932, EUC-JP or UTF-8. Empty with ok false when there is none.
QByteArray nextPiece(int fd, qint64 size, qint64 offset, bool& ok)
{
    const qint64 length = std::min(kPiece, size - offset);
    QByteArray piece(length, Qt::Uninitialized);
    ok = readAt(fd, piece.data(), length, offset);
    if (!ok || offset + length == size)
        return piece;
    qsizetype cut = piece.size();
    while (cut > 0 && static_cast<unsigned char>(piece[cut - 1]) >= 0x40)
        --cut;
    ok = cut > 0;
    piece.truncate(cut);
    return piece;
}

} // namespace

std::optional<RewritePlan> CharsetRewrite::planLarge(int fd, qint64 size)
{
    bool ok = false;
    const QByteArray head = nextPiece(fd, size, 0, ok);
    if (!ok || platform::detectEncoding(head) != platform::TextEncoding::Ansi)
        return std::nullopt;
    const std::string_view view(head.constData(), size_t(head.size()));
    const std::optional<Span> raw = locate(view);
    if (!raw)
        return std::nullopt;
    RewritePlan plan;
    plan.declared = QString::fromLatin1(head.constData() + raw->start,
                                        static_cast<qsizetype>(raw->end - raw->start));
    plan.branch = classify(plan.declared);
    if (!plan.rewrites())
        return plan;
    const QByteArray declared = readingName(charsetForLabel(plan.declared));
    if (declared != "CP932" && declared != "UTF-8" && declared != "EUC-JP")
        return std::nullopt;
    bool utf8 = true;
    bool eucJp = true;
    for (qint64 offset = 0; offset < size;) {
        const QByteArray piece = offset == 0 ? head : nextPiece(fd, size, offset, ok);
        if (!ok)
            return std::nullopt;
        if (piece.contains('\0')) {
            plan.branch = RewriteBranch::Unreadable;
            return plan;
        }
        if (piece.contains('\x1B'))
            return std::nullopt;
        utf8 = utf8 && checkUtf8(piece) != Utf8Check::Invalid;
        eucJp = eucJp && eucJpBytes(piece);
        offset += piece.size();
    }
    // Another reading is possible: the whole-page road weighs them.
    if (utf8 || eucJp)
        return std::nullopt;
    plan.charset = "CP932";
    const std::optional<Span> xml = locateXmlEncoding(view);
    if (xml && xml->end < raw->key)
        plan.valueSpans.push_back({qint64(xml->start), qint64(xml->end)});
    plan.valueSpans.push_back({qint64(raw->key), qint64(raw->key)}); // the key alone first
    plan.valueSpans.push_back({qint64(raw->start), qint64(raw->end)});
    return plan;
}

CharsetRewrite::LargeWrite CharsetRewrite::writeLarge(int fd, qint64 size, const RewritePlan& plan,
                                                      int out)
{
    QByteArray buffer(3 * kPiece + 16 + 5 * qsizetype(plan.valueSpans.size()), Qt::Uninitialized);
    const auto flush = [&](unsigned char* end) {
        const char* p = buffer.constData();
        qint64 left = reinterpret_cast<char*>(end) - p;
        while (left > 0) {
            const ssize_t n = ::write(out, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= n;
        }
        return true;
    };
    auto* o = reinterpret_cast<unsigned char*>(buffer.data());
    *o++ = 0xEF;
    *o++ = 0xBB;
    *o++ = 0xBF;
    char16_t last = 0;
    size_t span = 0;
    bool ok = false;
    for (qint64 offset = 0; offset < size;) {
        const QByteArray piece = nextPiece(fd, size, offset, ok);
        if (!ok)
            return LargeWrite::Failed;
        const qint64 end = offset + piece.size();
        qint64 at = offset;
        // The values to change lie near the top; each is replaced where it begins.
        while (span < plan.valueSpans.size() && plan.valueSpans[span].first < end) {
            const auto [from, to] = plan.valueSpans[span];
            if (to > end)
                return LargeWrite::NotCp932;
            o = Cp932Decoder::writeUtf8CrLf(QByteArrayView(piece).sliced(at - offset, from - at), o,
                                            last);
            if (!o)
                return LargeWrite::NotCp932;
            if (to > from) {
                std::memcpy(o, "UTF-8", 5);
                o += 5;
                last = '8';
            }
            at = to;
            ++span;
        }
        o = Cp932Decoder::writeUtf8CrLf(QByteArrayView(piece).sliced(at - offset), o, last);
        if (!o)
            return LargeWrite::NotCp932;
        if (!flush(o))
            return LargeWrite::Failed;
        o = reinterpret_cast<unsigned char*>(buffer.data());
        offset = end;
    }
    if (last != '\r' && last != '\n') {
        *o++ = '\r';
        *o++ = '\n';
    }
    return flush(o) ? LargeWrite::Written : LargeWrite::Failed;
}

} // namespace recodio
