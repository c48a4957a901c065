// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/Cp932Decoder.h"
#include "portable/TextCodec.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace
{

// iconv's reading, except that a lone byte 0x80 is U+0080 as browsers and Windows read it:
// the bytes are cut into characters (a lead byte takes the next one) and each is read alone.
std::optional<QString> reference(const QByteArray& bytes)
{
    if (!bytes.contains('\x80'))
        return portable::decodeStrict(bytes, "CP932");
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x80) {
            text += QChar(0x80);
            ++i;
            continue;
        }
        const qsizetype n = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
        const std::optional<QString> one = portable::decodeStrict(bytes.mid(i, n), "CP932");
        if (!one || i + n > bytes.size())
            return std::nullopt;
        text += *one;
        i += n;
    }
    return text;
}

// The tables must give exactly iconv's characters and iconv's verdict.
void expectSameAsIconv(const QByteArray& bytes)
{
    const std::optional<QString> ours = recodio::Cp932Decoder::decode(bytes);
    const std::optional<QString> iconv = reference(bytes);
    ASSERT_EQ(ours.has_value(), iconv.has_value()) << bytes.toHex(' ').toStdString();
    if (ours) {
        ASSERT_EQ(*ours, *iconv) << bytes.toHex(' ').toStdString();
    }
}

TEST(Cp932Decoder, EveryByteAndEveryPairAsIconv)
{
    for (int b = 0; b < 256; ++b)
        expectSameAsIconv(QByteArray(1, char(b)));
    for (int lead = 0x80; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const char pair[2] = {char(lead), char(trail)};
            expectSameAsIconv(QByteArray(pair, 2));
        }
    }
}

TEST(Cp932Decoder, RandomTextsAsIconv)
{
    QRandomGenerator random(932);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        const int length = int(random.bounded(1, 40));
        for (int i = 0; i < length; ++i) {
            // Mostly lead bytes and trails, so that pairs and broken pairs both occur often;
            // long ASCII runs exercise the eight-byte path.
            const quint32 pick = random.bounded(10);
            if (pick < 4)
                bytes += char(0x81 + random.bounded(0x7C));
            else if (pick < 7)
                bytes += char(0x40 + random.bounded(0xBD));
            else if (pick < 8)
                bytes += QByteArray(int(random.bounded(1, 12)), 'a');
            else
                bytes += char(random.bounded(256));
        }
        expectSameAsIconv(bytes);
    }
}

TEST(Cp932Decoder, KeepsBackslashAndTildeAndReadsJapanese)
{
    const QString text = QStringLiteral("C:\\works\\~な まえ　ｶﾀｶﾅ 髙﨑 ①");
    const std::optional<QString> decoded =
        recodio::Cp932Decoder::decode(portable::encodeCp932(text));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, text);
}

TEST(Cp932Decoder, ByteEightyIsUPlusEighty)
{
    EXPECT_EQ(recodio::Cp932Decoder::decode(QByteArray("a\x80\x82\xA0", 4)),
              QStringLiteral("a\u0080あ"));
    unsigned char out[16];
    char16_t last = 0;
    const unsigned char* end =
        recodio::Cp932Decoder::writeUtf8CrLf(QByteArrayView("\x80", 1), out, last);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), end - out), QByteArray("\xC2\x80"));
}

TEST(Cp932Decoder, InvalidBytesAreErrors)
{
    EXPECT_FALSE(recodio::Cp932Decoder::decode(QByteArray("abc\x82", 4)));     // cut pair
    EXPECT_FALSE(recodio::Cp932Decoder::decode(QByteArray("\x82\x20xyz", 5))); // bad trail
    EXPECT_TRUE(recodio::Cp932Decoder::decode(QByteArray()));
}

} // namespace
