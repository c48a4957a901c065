#include "converter/Cp932Decoder.h"
#include "platform/TextCodec.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace
{

// The tables must give exactly iconv's characters and iconv's verdict.
void expectSameAsIconv(const QByteArray& bytes)
{
    const std::optional<QString> ours = recodio::Cp932Decoder::decode(bytes);
    const std::optional<QString> iconv = platform::decodeStrict(bytes, "CP932");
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
        recodio::Cp932Decoder::decode(platform::encodeCp932(text));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, text);
}

TEST(Cp932Decoder, InvalidBytesAreErrors)
{
    EXPECT_FALSE(recodio::Cp932Decoder::decode(QByteArray("abc\x82", 4)));     // cut pair
    EXPECT_FALSE(recodio::Cp932Decoder::decode(QByteArray("\x82\x20xyz", 5))); // bad trail
    EXPECT_TRUE(recodio::Cp932Decoder::decode(QByteArray()));
}

} // namespace
