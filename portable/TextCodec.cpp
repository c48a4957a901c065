// SPDX-License-Identifier: GPL-3.0-or-later
#include "portable/TextCodec.h"

#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <iconv.h>

namespace portable
{

namespace
{

// Converts between bytes and QString for code page 932, UTF-8 and UTF-16, and puts line breaks
// into one form. Reading a file goes through decodeWithBom: the mark picks the encoding and is cut
// off, the rest is decoded leniently, and lossy records whether anything had to be replaced.
// encodeWithBom is the way back. The iconv work sits in iconvDecode, shared by the lenient and the
// strict decoders, and in encodeCp932; each call opens its own handle, which this struct closes on
// every way out.
struct IconvHandle {
    iconv_t cd;
    IconvHandle(const char* to, const char* from) : cd(iconv_open(to, from)) {}
    ~IconvHandle()
    {
        if (valid())
            iconv_close(cd);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    // iconv_open reports failure as -1 cast to the handle type, not as null.
    bool valid() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Decodes into UTF-16 through iconv. With lenient, a byte that starts no valid sequence becomes
// U+30FB and decoding goes on after it; otherwise any such byte fails the whole text.
std::optional<QString> iconvDecode(const QByteArray& bytes, const char* charset, bool lenient)
{
    // Naming the byte order keeps iconv from putting a mark of its own before the text.
    IconvHandle h("UTF-16LE", charset);
    if (!h.valid())
        return std::nullopt;
    QString out;
    out.reserve(bytes.size());
    // iconv wants a non-const pointer but only moves it along; the bytes are not written to.
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char16_t buffer[4096];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof(buffer);
        const size_t rc = iconv(h.cd, &in, &inLeft, &outPtr, &outLeft);
        // Saved at once, since the append below may allocate and change errno.
        const int code = errno;
        // What was converted before an error is kept. With the bytes 41 82, a lead byte without
        // its second, the first call writes "A" and stops at 82; lenient decoding then gives "A"
        // and U+30FB.
        out.append(reinterpret_cast<const QChar*>(buffer),
                   static_cast<qsizetype>((sizeof(buffer) - outLeft) / 2));
        if (rc != static_cast<size_t>(-1))
            continue;
        // Only the buffer is full: in and inLeft have moved on, so the next round continues from
        // there.
        if (code == E2BIG)
            continue;
        if (!lenient)
            return std::nullopt;
        // EILSEQ or EINVAL (a truncated sequence at the end): skip one byte.
        out.append(QChar(0x30FB));
        // in stands at the offending byte, so at least one byte is left and inLeft cannot wrap
        // below zero.
        ++in;
        --inLeft;
    }
    // Flush any shift state (stateful charsets such as ISO-2022-JP).
    char* outPtr = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof(buffer);
    iconv(h.cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(reinterpret_cast<const QChar*>(buffer),
               static_cast<qsizetype>((sizeof(buffer) - outLeft) / 2));
    return out;
}

// UTF-16 where every code unit that stands for no character (an odd last byte, a surrogate
// without its partner) becomes U+FFFD and sets lossy; Qt's decoder passes them on or drops them.
QString decodeUtf16(const QByteArray& body, bool bigEndian, bool& lossy)
{
    // The index counts bytes, not units. For the little-endian bytes 42 30, hi is 30 and lo is 42,
    // which gives U+3042.
    const auto unit = [&](qsizetype i) {
        const auto hi = static_cast<unsigned char>(body[bigEndian ? i : i + 1]);
        const auto lo = static_cast<unsigned char>(body[bigEndian ? i + 1 : i]);
        return static_cast<char16_t>(hi << 8 | lo);
    };
    const qsizetype units = body.size() / 2;
    QString text;
    text.reserve(units + 1);
    // Five bytes make two units and one odd byte: lossy is set here, and the odd byte gets its
    // U+FFFD after the loop.
    lossy = body.size() % 2 != 0;
    for (qsizetype k = 0; k < units; ++k) {
        const char16_t u = unit(2 * k);
        if (QChar::isHighSurrogate(u) && k + 1 < units && QChar::isLowSurrogate(unit(2 * k + 2))) {
            text += QChar(u);
            // The increment steps over the low half, so the loop does not meet it again as an
            // unpaired surrogate.
            text += QChar(unit(2 * ++k));
        } else if (QChar::isSurrogate(u)) {
            text += QChar(QChar::ReplacementCharacter);
            lossy = true;
        } else {
            text += QChar(u);
        }
    }
    if (body.size() % 2 != 0)
        text += QChar(QChar::ReplacementCharacter);
    return text;
}

} // namespace

TextEncoding detectEncoding(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TextEncoding::Utf8;
    if (bytes.startsWith("\xFF\xFE"))
        return TextEncoding::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return TextEncoding::Utf16BE;
    return TextEncoding::Ansi;
}

QByteArray byteOrderMark(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return QByteArray("\xEF\xBB\xBF", 3);
    case TextEncoding::Utf16LE:
        return QByteArray("\xFF\xFE", 2);
    case TextEncoding::Utf16BE:
        return QByteArray("\xFE\xFF", 2);
    // Code page 932 has no mark: the empty result makes decodeWithBom skip nothing and
    // encodeWithBom add nothing.
    case TextEncoding::Ansi:
        break;
    }
    return {};
}

DecodedText decodeWithBom(const QByteArray& bytes)
{
    DecodedText result;
    result.encoding = detectEncoding(bytes);
    const QByteArray body = bytes.mid(byteOrderMark(result.encoding).size());
    switch (result.encoding) {
    case TextEncoding::Utf8: {
        // The file's mark is skipped already: a second one is text (Qt's decoder would drop it).
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        result.text = decoder.decode(body);
        // A separate strict decode gives the verdict. It skips a second mark, which is valid UTF-8
        // anyway, so the answer is the same.
        result.lossy = !decodeUtf8Strict(body);
        break;
    }
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        result.text = decodeUtf16(body, result.encoding == TextEncoding::Utf16BE, result.lossy);
        break;
    case TextEncoding::Ansi:
        result.text = decodeCp932(body);
        // The text alone cannot tell: U+30FB is also a proper character of the code page. If iconv
        // does not know CP932, the text is empty and lossy is true.
        result.lossy = !decodeStrict(body, "CP932");
        break;
    }
    return result;
}

QByteArray encodeWithBom(const QString& text, TextEncoding encoding)
{
    QByteArray out = byteOrderMark(encoding);
    switch (encoding) {
    case TextEncoding::Utf8:
        out += text.toUtf8();
        break;
    case TextEncoding::Utf16LE:
        for (QChar c : text) {
            out += char(c.unicode() & 0xFF);
            out += char(c.unicode() >> 8);
        }
        break;
    case TextEncoding::Utf16BE:
        for (QChar c : text) {
            out += char(c.unicode() >> 8);
            out += char(c.unicode() & 0xFF);
        }
        break;
    case TextEncoding::Ansi:
        out += encodeCp932(text);
        break;
    }
    return out;
}

QString decodeCp932(const QByteArray& bytes)
{
    return iconvDecode(bytes, "CP932", true).value_or(QString());
}

QByteArray encodeCp932(const QString& text)
{
    IconvHandle h("CP932", "UTF-16LE");
    if (!h.valid())
        return text.toLatin1();
    QByteArray out;
    // A character takes at most two bytes in this code page.
    out.reserve(text.size() * 2);
    char buffer[4096];
    // Character by character on failure, so that one unmappable character becomes one "?".
    const char16_t* data = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        char* in = reinterpret_cast<char*>(const_cast<char16_t*>(data + i));
        size_t inLeft = static_cast<size_t>(n - i) * 2;
        char* outPtr = buffer;
        size_t outLeft = sizeof(buffer);
        const size_t rc = iconv(h.cd, &in, &inLeft, &outPtr, &outLeft);
        const int code = errno;
        out.append(buffer, static_cast<qsizetype>(sizeof(buffer) - outLeft));
        // Worked out from what iconv left unread: with n = 5 and 4 bytes left, i becomes 3, the
        // first unit not yet converted.
        i = n - static_cast<qsizetype>(inLeft / 2);
        // On success i has reached n and the loop ends; on a full buffer the next round goes on at
        // i.
        if (rc != static_cast<size_t>(-1) || code == E2BIG)
            continue;
        out += '?';
        // A surrogate pair is one character.
        i += (QChar::isHighSurrogate(data[i]) && i + 1 < n && QChar::isLowSurrogate(data[i + 1]))
                 ? 2
                 : 1;
        // Puts the converter back in its initial state before it goes on behind the skipped
        // character.
        iconv(h.cd, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
}

std::optional<QString> decodeStrict(const QByteArray& bytes, const char* charset)
{
    // Empty input gives an empty string, not nullopt, as long as iconv knows the charset.
    return iconvDecode(bytes, charset, false);
}

std::optional<QString> decodeUtf8Strict(const QByteArray& bytes)
{
    QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // The mark is skipped already: a second one is text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(body);
    // Stateless treats the input as complete, so a sequence cut off at the end counts as an error
    // instead of waiting for more bytes.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// "a\r\n\nb" gives "a", "" and "b": the CR LF is stepped over as one break, and the LF after it
// ends an empty line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == '\r' || c == '\n') {
            lines << text.mid(start, i - start);
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    // After a closing break start equals n, so no empty last line is added: "a\n" gives one line
    // and an empty text none.
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QString normaliseBreaks(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == '\r') {
            out += QStringLiteral("\r\n");
            // The LF of an existing CR LF is skipped, or it would be written as a second break.
            if (i + 1 < n && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

// The last line gets a break too, so "a" sent through splitLines and back becomes "a\r\n";
// normaliseBreaks would leave it as "a".
QString joinLinesCrLf(const QStringList& lines)
{
    QString out;
    for (const QString& line : lines) {
        out += line;
        out += QStringLiteral("\r\n");
    }
    return out;
}

} // namespace portable
