// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace portable
{

// The encodings a text file is read and written in. Ansi is code page 932.
enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

struct DecodedText {
    TextEncoding encoding = TextEncoding::Ansi;
    QString text;
    // Some bytes stand for no character (an invalid UTF-8 byte, an odd last byte or an unpaired
    // surrogate of UTF-16, a byte code page 932 cannot read): each is U+FFFD or U+30FB in the
    // text, so writing the text back would lose what the file holds.
    bool lossy = false;
};

// Byte-order-mark rules: EF BB BF, FF FE, FE FF select their encoding and are skipped; anything
// else is code page 932.
TextEncoding detectEncoding(const QByteArray& bytes);
DecodedText decodeWithBom(const QByteArray& bytes);
QByteArray byteOrderMark(TextEncoding encoding);
// The mark (if any) followed by the text in that encoding.
QByteArray encodeWithBom(const QString& text, TextEncoding encoding);

// Code page 932 through iconv "CP932" (0x5C stays a backslash, 0x7E a tilde).
// Lenient decode: a byte that starts no valid character becomes U+30FB, as Windows shows it.
QString decodeCp932(const QByteArray& bytes);
// A character the code page cannot hold is written as "?".
QByteArray encodeCp932(const QString& text);

// Strict decode with any charset iconv knows; nullopt on any invalid byte or unknown charset.
std::optional<QString> decodeStrict(const QByteArray& bytes, const char* charset);

// Valid UTF-8 as a whole (a leading mark allowed); nullopt otherwise.
std::optional<QString> decodeUtf8Strict(const QByteArray& bytes);

// The line rule of text files: CR LF, a lone CR and a lone LF each end a line.
QStringList splitLines(const QString& text);
// Every break made CR LF; a trailing break stays a trailing CR LF, none is added.
QString normaliseBreaks(const QString& text);
// Each line of splitLines followed by CR LF.
QString joinLinesCrLf(const QStringList& lines);

} // namespace portable
