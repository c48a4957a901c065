// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/CaptureBand.h"
#include "launcher/imaging/CaptureCountdown.h"
#include "launcher/imaging/RegionSaver.h"
#include "launcher/imaging/SaveFilter.h"
#include "launcher/imaging/ScreenCapture.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/Fakes.h"
#include "tests/support/Fixtures.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace gallerio;
using testing_support::le16;
using testing_support::le32;
using testing_support::patterned;
using testing_support::readBytes;
using testing_support::writeBytes;

namespace
{

} // namespace

// Follows a screen capture from the drag to the saved file, one piece at a time. bandBetween()
// turns two points into a band, cutRegion() scales that band by the picture's device pixel ratio
// and yields a BGR888 region, and saveRegion() picks an encoder by extension and writes through
// the file system it is given. The screen grabber and file system are fakes, while the saved files
// and the countdown's delays are real.
TEST(CaptureBand, DragInAnyDirectionGivesTheSameNormalisedBand)
{
    const BandRect expected{10, 10, 110, 60};
    const QPoint a(10, 10), b(110, 60), c(110, 10), d(10, 60);
    // The four pairs run along both diagonals in both directions. Right and bottom are exclusive,
    // so 10 to 110 is 100 wide.
    for (const auto& [from, to] : {std::pair{a, b}, {b, a}, {c, d}, {d, c}}) {
        const BandRect band = bandBetween(from, to);
        EXPECT_EQ(band, expected) << from.x() << "," << from.y() << " -> " << to.x() << ","
                                  << to.y();
        EXPECT_EQ(band.width(), 100);
        EXPECT_EQ(band.height(), 50);
    }
    EXPECT_EQ(MIN(-3, 2), -3);
    EXPECT_EQ(MAX(-3, 2), 2);
}

TEST(CaptureBand, CutsTheRegionInDevicePixels)
{
    struct Case {
        qreal dpr;
        QRect expected; // in device pixels
    };
    // The band is given in logical units; at ratio 2 its 10, 10 corner and 100 by 50 size double
    // to 20, 20 and 200 by 100.
    for (const Case& c : {Case{1.0, QRect(10, 10, 100, 50)}, Case{2.0, QRect(20, 20, 200, 100)}}) {
        const QImage picture = patterned(QSize(400, 300), c.dpr);
        const QImage region = cutRegion(picture, BandRect{10, 10, 110, 60});
        ASSERT_EQ(region.size(), c.expected.size()) << c.dpr;
        EXPECT_EQ(region.format(), QImage::Format_BGR888);
        // The region drops the picture's ratio and is plain pixels from here on.
        EXPECT_EQ(region.devicePixelRatio(), 1.0);
        EXPECT_EQ(region, picture.copy(c.expected).convertToFormat(QImage::Format_BGR888)) << c.dpr;
    }
}

TEST(CaptureBand, EmptyOrOutsideBandCutsNothing)
{
    const QImage picture = patterned(QSize(100, 100));
    EXPECT_TRUE(cutRegion(picture, BandRect{10, 10, 10, 60}).isNull());
    EXPECT_TRUE(cutRegion(picture, BandRect{10, 10, 60, 10}).isNull());
    EXPECT_TRUE(cutRegion(picture, BandRect{200, 200, 300, 300}).isNull());
    // A band reaching past the picture keeps the part that exists.
    EXPECT_EQ(cutRegion(picture, BandRect{90, 95, 120, 130}).size(), QSize(10, 5));
}

TEST(CaptureRect, CropsThePrimaryScreenGrabInDevicePixels)
{
    testing_support::FakeScreenGrabber grabber;
    grabber.image = patterned(QSize(200, 100), 2.0);
    const QImage part = CaptureRect(grabber, QRect(5, 6, 20, 10));
    EXPECT_EQ(part.size(), QSize(40, 20));
    EXPECT_EQ(part.pixel(0, 0), grabber.image.pixel(10, 12));
    EXPECT_EQ(CaptureRect(grabber).size(), QSize(200, 100));
}

TEST(RegionSaver, FormatByExtensionWithoutRegardToCase)
{
    // Only the suffix after the last dot of the file name counts: a.bmp.jpg is a JPEG, and a
    // folder named w.bmp does not make its files bitmaps.
    const std::pair<const char*, RegionFormat> cases[] = {
        {"/w/a.bmp", RegionFormat::Bmp},     {"/w/a.BMP", RegionFormat::Bmp},
        {"/w/a.jpg", RegionFormat::Jpeg},    {"/w/a.JPG", RegionFormat::Jpeg},
        {"/w/a.jpeg", RegionFormat::Jpeg},   {"/w/a.JpEg", RegionFormat::Jpeg},
        {"/w/a.png", RegionFormat::None},    {"/w/a", RegionFormat::None},
        {"/w.bmp/a", RegionFormat::None},    {"/w/a.jpeg.txt", RegionFormat::None},
        {"/w/a.bmp.jpg", RegionFormat::Jpeg}};
    for (const auto& [path, format] : cases)
        EXPECT_EQ(regionFormatOf(QString::fromUtf8(path)), format) << path;
}

TEST(RegionSaver, Bmp24HasTheFixedLayout)
{
    const QImage image = patterned(QSize(5, 3)); // 15 bytes a row, padded to 16
    const QByteArray bmp = encodeBmp24(image);
    // A 14-byte file header and a 40-byte info header make 54, then come three rows of 16.
    ASSERT_EQ(bmp.size(), 54 + 16 * 3);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(le32(bmp, 2), 54u + 48u);
    EXPECT_EQ(le32(bmp, 10), 54u);
    EXPECT_EQ(le32(bmp, 14), 40u);
    EXPECT_EQ(le32(bmp, 18), 5u);
    EXPECT_EQ(le32(bmp, 22), 3u); // positive height: bottom-up
    EXPECT_EQ(le16(bmp, 26), 1);
    EXPECT_EQ(le16(bmp, 28), 24);
    EXPECT_EQ(le32(bmp, 30), 0u); // uncompressed
    // The first stored row is the picture's bottom row, blue green red.
    const QRgb bottomLeft = image.pixel(0, 2);
    EXPECT_EQ(uchar(bmp[54]), qBlue(bottomLeft));
    EXPECT_EQ(uchar(bmp[55]), qGreen(bottomLeft));
    EXPECT_EQ(uchar(bmp[56]), qRed(bottomLeft));
    // Byte 15 of the first row is its single padding byte, written as zero.
    EXPECT_EQ(bmp[54 + 15], '\0');
    // Qt's own reader gives an independent check, exact because the format is lossless.
    const QImage back = QImage::fromData(bmp, "BMP");
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), image);
}

TEST(RegionSaver, JpegIsBaselineAtQuality100)
{
    const QImage image = patterned(QSize(64, 48));
    const QByteArray jpeg = encodeJpeg(image, 100);
    ASSERT_GT(jpeg.size(), 4);
    EXPECT_EQ(uchar(jpeg[0]), 0xFF);
    EXPECT_EQ(uchar(jpeg[1]), 0xD8);
    bool baseline = false, progressive = false;
    int tables = 0;
    // Walk the marker segments up to the scan.
    for (int at = 2; at + 4 <= jpeg.size();) {
        ASSERT_EQ(uchar(jpeg[at]), 0xFF) << at;
        const uchar marker = uchar(jpeg[at + 1]);
        // The big-endian length counts its own two bytes but not the marker, hence the step of 2 +
        // length to the next segment.
        const int length = (uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]);
        // 0xC0 starts a baseline frame and 0xC2 a progressive one.
        if (marker == 0xC0)
            baseline = true;
        if (marker == 0xC2)
            progressive = true;
        // A table is one byte of precision and id followed by 64 steps, which is the stride of 65;
        // one segment may hold several tables.
        if (marker == 0xDB) {
            // Quality 100 scales every quantisation step to 1.
            for (int t = at + 4; t < at + 2 + length; t += 65) {
                EXPECT_EQ(uchar(jpeg[t]) >> 4, 0) << "8-bit table";
                for (int i = 1; i <= 64; ++i)
                    EXPECT_EQ(uchar(jpeg[t + i]), 1);
                ++tables;
            }
        }
        // Compressed scan data follows 0xDA and is not made of segments, so the walk has to end
        // here.
        if (marker == 0xDA)
            break;
        at += 2 + length;
    }
    EXPECT_TRUE(baseline);
    EXPECT_FALSE(progressive);
    EXPECT_EQ(tables, 2);
    const QImage back = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), image.size());
    // Smooth colours survive quality 100 within a few steps (chroma is subsampled).
    QImage smooth(64, 48, QImage::Format_RGB32);
    smooth.fill(qRgb(200, 40, 90));
    EXPECT_LE(
        imaging_test::maxChannelDifference(
            QImage::fromData(encodeJpeg(smooth)).convertToFormat(QImage::Format_RGB32), smooth),
        2);
    EXPECT_THROW(encodeJpeg(QImage()), std::runtime_error);
}

class RegionSaveFiles : public ::testing::Test
{
protected:
    QString path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir m_dir;
    // The fake writes real files in m_dir, records writes and removals, and fails for the paths a
    // test puts in writeFailures.
    testing_support::FakeFileSystem m_files;
    QImage m_region = patterned(QSize(30, 20));
};

TEST_F(RegionSaveFiles, SavesByExtension)
{
    saveRegion(m_files, path("a.BMP"), m_region);
    saveRegion(m_files, path("b.JPG"), m_region);
    saveRegion(m_files, path("c.jpeg"), m_region);
    // An unknown extension is no error: nothing is written and nothing thrown, so three of the
    // four calls reach the file system.
    saveRegion(m_files, path("d.png"), m_region);
    EXPECT_EQ(readBytes(path("a.BMP")), encodeBmp24(m_region));
    EXPECT_EQ(readBytes(path("b.JPG")), encodeJpeg(m_region));
    EXPECT_EQ(readBytes(path("c.jpeg")), encodeJpeg(m_region));
    EXPECT_FALSE(QFile::exists(path("d.png")));
    EXPECT_EQ(m_files.writes.size(), 3);
    EXPECT_TRUE(m_files.removes.isEmpty()); // replaced, never deleted first
}

TEST_F(RegionSaveFiles, FailedSaveKeepsTheOldPicture)
{
    writeBytes(path("old.bmp"), "OLD BMP");
    writeBytes(path("old.jpeg"), "OLD JPEG");
    m_files.writeFailures << path("old.bmp") << path("old.jpeg");
    // The two formats differ on failure: the bitmap error is swallowed, whereas the JPEG one
    // reaches the caller as platform::FileError.
    EXPECT_NO_THROW(saveRegion(m_files, path("old.bmp"), m_region)); // silent
    EXPECT_THROW(saveRegion(m_files, path("old.jpeg"), m_region), platform::FileError);
    EXPECT_EQ(readBytes(path("old.bmp")), QByteArray("OLD BMP"));
    EXPECT_EQ(readBytes(path("old.jpeg")), QByteArray("OLD JPEG"));
}

TEST_F(RegionSaveFiles, ReplacesAnExistingPictureOfAnyLetterCase)
{
    writeBytes(path("SEA.JPEG"), "OLD");
    // On a case-sensitive disk sea.jpeg would be a second file; the save must find SEA.JPEG and
    // write there.
    saveRegion(m_files, path("sea.jpeg"), m_region);
    EXPECT_EQ(readBytes(path("SEA.JPEG")), encodeJpeg(m_region));
    EXPECT_FALSE(QFile::exists(path("sea.jpeg")));
}

TEST(SaveFilter, TranslatesToQtNameFilters)
{
    // The input alternates labels and patterns, parted by |. Semicolons become blanks, and *.*
    // becomes a lone *, which in Qt also matches names without a dot.
    EXPECT_EQ(qtNameFilters(QStringLiteral("全て(*.*)|*.*|BMP|*.bmp|JPEG|*.jpg;*.jpeg")),
              (QStringList{QStringLiteral("全て(*.*) (*)"), QStringLiteral("BMP (*.bmp)"),
                           QStringLiteral("JPEG (*.jpg *.jpeg)")}));
}

TEST(CaptureCountdown, FiresOnceAfterTheFirstPressOnly)
{
    CaptureCountdown countdown(nullptr, 1000);
    QSignalSpy fired(&countdown, &CaptureCountdown::timeout);
    QElapsedTimer clock;
    clock.start();
    countdown.start();
    EXPECT_TRUE(countdown.isActive());
    QTest::qWait(400);
    countdown.start(); // a second press during the countdown
    // After 400 of 1000 ms about 600 remain, with 20 to spare; a restart would show nearly 1000.
    EXPECT_LE(countdown.remainingTime(), 620);
    ASSERT_TRUE(fired.wait(2000));
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 990);
    EXPECT_LT(elapsed, 1350); // not 400 + 1000
    EXPECT_FALSE(countdown.isActive());
    // Leaves time for a wrong second signal to arrive before counting.
    QTest::qWait(100);
    EXPECT_EQ(fired.count(), 1);
    // After firing, a press starts a new countdown.
    countdown.start();
    EXPECT_TRUE(countdown.isActive());
    countdown.stop();
    EXPECT_EQ(CaptureCountdown().interval(), 0); // not armed before the first press
    CaptureCountdown real;
    real.start();
    // Without an argument the delay is 5000 ms, which start() puts into the timer.
    EXPECT_EQ(real.interval(), 5000);
    real.stop();
}
