// SPDX-License-Identifier: GPL-3.0-or-later
#include "portable/TextCodec.h"

#include <gtest/gtest.h>

using namespace portable;

TEST(TextCodec, DetectsByteOrderMarks)
{
    struct Case {
        QByteArray bytes;
        TextEncoding encoding;
        // A null string means that the text is not compared, as for the partial mark. The empty
        // input has "" instead, which is empty but not null, so its text is checked.
        QString text;
    };
    // Cases with zero bytes pass the length 6: without it QByteArray would end the data at the
    // first zero.
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF"
                    "abc"),
         TextEncoding::Utf8, "abc"},
        {QByteArray("\xFF\xFE"
                    "a\0b\0",
                    6),
         TextEncoding::Utf16LE, "ab"},
        {QByteArray("\xFE\xFF\0a\0b", 6), TextEncoding::Utf16BE, "ab"},
        {QByteArray(""), TextEncoding::Ansi, ""},
        {QByteArray("\x82\xA0"), TextEncoding::Ansi, QString::fromUtf8("あ")},
        {QByteArray("\xEF\xBB"), TextEncoding::Ansi, QString()}, // a partial mark is not a mark
        // Only the first mark is the file's: a second one is text, and is written back.
        {QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                    "a"),
         TextEncoding::Utf8, QStringLiteral("\uFEFFa")},
        {QByteArray("\xFF\xFE\xFF\xFE"
                    "a\0",
                    6),
         TextEncoding::Utf16LE, QStringLiteral("\uFEFFa")},
        {QByteArray("\xFE\xFF\xFE\xFF\0a", 6), TextEncoding::Utf16BE, QStringLiteral("\uFEFFa")},
    };
    for (const Case& c : cases) {
        const DecodedText d = decodeWithBom(c.bytes);
        EXPECT_EQ(d.encoding, c.encoding) << c.bytes.toHex().constData();
        if (!c.text.isNull()) {
            EXPECT_EQ(d.text, c.text) << c.bytes.toHex().constData();
            // Text with a mark must also go back to the same bytes. With EF BB BF twice and then
            // 61, decoding drops the first mark and keeps the second as U+FEFF; encoding adds one
            // mark in front, which gives the seven bytes again.
            if (c.encoding != TextEncoding::Ansi) {
                EXPECT_EQ(portable::encodeWithBom(d.text, d.encoding), c.bytes)
                    << c.bytes.toHex().constData();
            }
        }
    }
}

TEST(TextCodec, Cp932KeepsBackslashAndTildeAndWritesQuestionMarks)
{
    // 0x5C and 0x7E stay backslash and tilde; some Shift_JIS tables turn them into a yen sign and
    // an overline, which would break paths.
    EXPECT_EQ(portable::decodeCp932("C:\\a~b"), QString("C:\\a~b"));
    EXPECT_EQ(portable::encodeCp932("C:\\a~b"), QByteArray("C:\\a~b"));
    EXPECT_EQ(portable::encodeCp932(QString::fromUtf8("猫.jpg")), QByteArray("\x94\x4C.jpg"));
    // Characters outside the code page, a surrogate pair among them, become one "?" each.
    EXPECT_EQ(portable::encodeCp932(QString::fromUtf8("a😀bé")), QByteArray("a?b?"));
    EXPECT_EQ(portable::encodeCp932(QString::fromUtf8("①")),
              QByteArray("\x87\x40")); // NEC extension
}

TEST(TextCodec, LenientAnsiDecodeKeepsGoingAfterBadBytes)
{
    // 0x82 is a lead byte with nothing after it, and 0xA0 in the next check starts no character;
    // each becomes one ・ and the text around it survives.
    EXPECT_EQ(portable::decodeCp932(QByteArray("a\x82")), QString::fromUtf8("a・"));
    EXPECT_EQ(portable::decodeCp932(QByteArray("\xA0z")), QString::fromUtf8("・z"));
    // The strict form gives no value for the same bytes, nor for a charset name it cannot find, so
    // callers must test the result before using it.
    EXPECT_FALSE(portable::decodeStrict(QByteArray("a\x82"), "CP932").has_value());
    EXPECT_EQ(portable::decodeStrict(QByteArray("\x82\xA0"), "CP932").value(),
              QString::fromUtf8("あ"));
    EXPECT_FALSE(portable::decodeStrict("x", "NO-SUCH-CHARSET").has_value());
}

TEST(TextCodec, StrictUtf8RejectsAnyInvalidByte)
{
    EXPECT_EQ(portable::decodeUtf8Strict("\xEF\xBB\xBF"
                                         "abc")
                  .value(),
              QString("abc"));
    EXPECT_FALSE(portable::decodeUtf8Strict("\x82\xA0").has_value());
    EXPECT_FALSE(portable::decodeUtf8Strict("\xFF\xFE"
                                            "a\0")
                     .has_value());
    // Empty input is valid: the result holds an empty string and is not the missing value that
    // means bad bytes.
    EXPECT_EQ(portable::decodeUtf8Strict("").value(), QString());
    // A second mark is text.
    EXPECT_EQ(portable::decodeUtf8Strict("\xEF\xBB\xBF\xEF\xBB\xBF"
                                         "a")
                  .value(),
              QStringLiteral("\uFEFFa"));
}

TEST(TextCodec, EncodesWithTheMarkOfTheEncoding)
{
    EXPECT_EQ(portable::encodeWithBom("Kanji", TextEncoding::Utf8), QByteArray("\xEF\xBB\xBF"
                                                                               "Kanji"));
    EXPECT_EQ(portable::encodeWithBom("Ka", TextEncoding::Utf16LE),
              QByteArray("\xFF\xFEK\0a\0", 6));
    EXPECT_EQ(portable::encodeWithBom("Ka", TextEncoding::Utf16BE),
              QByteArray("\xFE\xFF\0K\0a", 6));
    EXPECT_EQ(portable::encodeWithBom("Hiragana", TextEncoding::Ansi), QByteArray("Hiragana"));
}

TEST(TextCodec, LineRule)
{
    struct Case {
        QString text;
        QStringList lines;
        // The text with LF, CR and CRLF each written as CRLF; no break is added after a last line
        // that has none.
        QString normalised;
    };
    // A break ends a line and does not begin another: "abc\r\n" is one line, "\r\n" is one empty
    // line and "" is none.
    const Case cases[] = {
        {"", {}, ""},
        {"abc", {"abc"}, "abc"},
        {"abc\r\n", {"abc"}, "abc\r\n"},
        {"\r\n", {""}, "\r\n"},
        {"\r\n\r\n", {"", ""}, "\r\n\r\n"},
        {"a\nb\rc\r\nd", {"a", "b", "c", "d"}, "a\r\nb\r\nc\r\nd"},
        {"a\n\rb", {"a", "", "b"}, "a\r\n\r\nb"}, // LF then CR is two breaks
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portable::splitLines(c.text), c.lines) << c.text.toStdString();
        EXPECT_EQ(portable::normaliseBreaks(c.text), c.normalised) << c.text.toStdString();
    }
    // Each line gets its own CRLF, the last included, so the empty second line leaves a break of
    // its own.
    EXPECT_EQ(portable::joinLinesCrLf({"a", ""}), QString("a\r\n\r\n"));
}
