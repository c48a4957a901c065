// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/BitmapResize.h"

#include "tests/imaging/TestJpeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using gallerio::BitmapResize_Bilinear;
using gallerio::SetByte;

namespace
{

// Checks BitmapResize_Bilinear and the byte rounding of SetByte against exact values, with no
// tolerance. The expected pixels follow from sampling output column x at x * source width / output
// width, likewise for rows, and from repeating the last column when a sample lies beyond it.
// pixelOf() reads rows as three bytes in blue, green, red order, so a picture in another layout
// has to pass through bgrOf() first.
QRgb pixelOf(const QImage& bgr, int x, int y)
{
    const std::uint8_t* p = bgr.constScanLine(y) + 3 * x;
    return qRgb(p[2], p[1], p[0]);
}

QImage bgrOf(const QImage& picture)
{
    return picture.convertToFormat(QImage::Format_BGR888);
}

} // namespace

// Halves go to the even neighbour, so 126.5 gives 126 and 127.5 gives 128; values outside 0 to 255
// clamp, and NaN gives 0.
TEST(SetByteTest, RoundsHalvesToEvenAndClamps)
{
    const struct {
        double value;
        int expected;
    } cases[] = {
        {127.5, 128},
        {126.5, 126},
        {0.5, 0},
        {1.5, 2},
        {254.5, 254},
        {255.5, 255},
        {-0.6, 0},
        {-0.4, 0},
        {-1000.0, 0},
        {300.0, 255},
        {128.49, 128},
        {128.51, 129},
        {1e12, 255},
        {-1e12, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SetByte(c.value), c.expected) << c.value;
}

TEST(BitmapResizeTest, OnePixelFillsAnySize)
{
    QImage one(1, 1, QImage::Format_RGB32);
    one.setPixel(0, 0, qRgb(10, 200, 30));
    for (const QSize size : {QSize(1, 1), QSize(5, 3), QSize(50, 36), QSize(1, 40)}) {
        const QImage out = BitmapResize_Bilinear(one, size.width(), size.height());
        ASSERT_EQ(out.size(), size);
        ASSERT_EQ(out.format(), QImage::Format_BGR888);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_EQ(pixelOf(out, x, y), qRgb(10, 200, 30)) << x << "," << y;
    }
}

TEST(BitmapResizeTest, BlackWhiteToFourGivesHalfGreyRoundedToEven)
{
    QImage two(2, 1, QImage::Format_BGR888);
    two.setPixel(0, 0, qRgb(0, 0, 0));
    two.setPixel(1, 0, qRgb(255, 255, 255));
    const QImage out = BitmapResize_Bilinear(two, 4, 1);
    // The four columns sample positions 0, 0.5, 1 and 1.5. The second blends to 127.5, which
    // rounds to the even 128, and the last has no pair to its right and repeats 255.
    const std::uint8_t expected[] = {0, 128, 255, 255};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(pixelOf(out, x, 0), qRgb(expected[x], expected[x], expected[x])) << x;
}

// The step is exactly 2, so samples fall on whole pixels and nothing is blended: output (3, 5) is
// source (6, 10).
TEST(BitmapResizeTest, HalvingTakesEveryEvenPixelFromTopLeft)
{
    const QImage source = bgrOf(imaging_test::detailedPicture(100, 72));
    const QImage out = BitmapResize_Bilinear(source, 50, 36);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(pixelOf(out, x, y), pixelOf(source, 2 * x, 2 * y)) << x << "," << y;
}

TEST(BitmapResizeTest, SameSizeReproducesSourceAndEnlargingRepeatsLastColumn)
{
    const QImage source = bgrOf(imaging_test::detailedPicture(13, 9));
    EXPECT_EQ(BitmapResize_Bilinear(source, 13, 9), source);

    // Doubling puts even rows on whole source rows, which is why the loop below steps by two and
    // compares with y / 2.
    const QImage wide = BitmapResize_Bilinear(source, 26, 18);
    // Columns 24 and 25 sample 12 and 12.5: both beyond the last pair, so both repeat column 12.
    for (int y = 0; y < 18; y += 2) {
        EXPECT_EQ(pixelOf(wide, 24, y), pixelOf(source, 12, y / 2));
        EXPECT_EQ(pixelOf(wide, 25, y), pixelOf(source, 12, y / 2));
    }
}

TEST(BitmapResizeTest, PaletteAnd32BitSourcesGiveTheir24BitResult)
{
    const QImage reference = bgrOf(imaging_test::detailedPicture(37, 23, 5));
    const QImage expected = BitmapResize_Bilinear(reference, 50, 36);

    // 32-bit with every kind of alpha: the colour bytes count, the alpha byte does not.
    QImage argb(reference.size(), QImage::Format_ARGB32);
    QImage rgb32(reference.size(), QImage::Format_RGB32);
    for (int y = 0; y < reference.height(); ++y) {
        for (int x = 0; x < reference.width(); ++x) {
            const QRgb c = pixelOf(reference, x, y);
            // ARGB32 keeps colour apart from alpha, unpremultiplied, so even alpha 0 leaves the
            // colour bytes intact.
            argb.setPixel(x, y, qRgba(qRed(c), qGreen(c), qBlue(c), (x * 37 + y) & 0xff));
            rgb32.setPixel(x, y, c);
        }
    }
    EXPECT_EQ(BitmapResize_Bilinear(argb, 50, 36), expected);
    EXPECT_EQ(BitmapResize_Bilinear(rgb32, 50, 36), expected);

    // A palette picture against the same colours in 24 bits.
    QImage indexed(29, 17, QImage::Format_Indexed8);
    QList<QRgb> palette;
    for (int i = 0; i < 256; ++i)
        palette << qRgb(i, 255 - i, (i * 7) & 0xff);
    indexed.setColorTable(palette);
    QImage indexed24(indexed.size(), QImage::Format_BGR888);
    for (int y = 0; y < indexed.height(); ++y) {
        for (int x = 0; x < indexed.width(); ++x) {
            // In an Indexed8 image setPixel() takes a palette index, while indexed24 gets the
            // colour itself. At x 10, y 5 the index is 275 & 0xff = 19, which the palette maps to
            // (19, 236, 133).
            indexed.setPixel(x, y, static_cast<uint>((x * 13 + y * 29) & 0xff));
            indexed24.setPixel(x, y, palette[(x * 13 + y * 29) & 0xff]);
        }
    }
    EXPECT_EQ(BitmapResize_Bilinear(indexed, 50, 36), BitmapResize_Bilinear(indexed24, 50, 36));

    // 16 bits: colours that 5-6-5 holds exactly.
    const QImage rgb16 = reference.convertToFormat(QImage::Format_RGB16);
    // The comparison starts from rgb16 expanded to 24 bits and not from reference, whose low bits
    // are lost in 5-6-5.
    EXPECT_EQ(BitmapResize_Bilinear(rgb16, 50, 36), BitmapResize_Bilinear(bgrOf(rgb16), 50, 36));
}

TEST(BitmapResizeTest, SourceUnchangedAndBadSizesGiveNull)
{
    QImage source = imaging_test::detailedPicture(40, 30);
    const QImage copy = source.copy();
    // constBits() does not detach, so the same address afterwards shows the source was neither
    // converted nor reallocated.
    const uchar* bits = source.constBits();
    const QImage out = BitmapResize_Bilinear(source, 50, 36);
    EXPECT_EQ(out.size(), QSize(50, 36));
    EXPECT_EQ(source, copy);
    EXPECT_EQ(source.constBits(), bits);
    EXPECT_EQ(source.format(), QImage::Format_RGB32);

    EXPECT_TRUE(BitmapResize_Bilinear(source, 0, 36).isNull());
    EXPECT_TRUE(BitmapResize_Bilinear(source, 50, -1).isNull());
    EXPECT_TRUE(BitmapResize_Bilinear(QImage(), 50, 36).isNull());
}
