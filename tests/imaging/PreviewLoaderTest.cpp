// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PreviewLoader.h"

#include "platform/FileSystem.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/TestJpeg.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using gallerio::loadPreview;

namespace
{

using imaging_test::plain;

// The colour the middle of the preview shows, as red, green or blue.
char dominant(const QImage& image)
{
    const QRgb c = image.pixel(image.width() / 2, image.height() / 2);
    if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60)
        return 'r';
    if (qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60)
        return 'g';
    if (qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60)
        return 'b';
    return '?';
}

class PreviewLoaderTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.path() + '/' + name; }
    void bmp(const QString& name, QRgb colour)
    {
        imaging_test::writeBytes(path(name), imaging_test::bmpBytes(plain(colour)));
    }
    void jpeg(const QString& name, QRgb colour)
    {
        imaging_test::writeBytes(path(name), imaging_test::encodeJpeg(plain(colour)));
    }
    QImage preview(const QString& owner = "sea.mwx") const
    {
        return loadPreview(m_fs, path(owner));
    }

    QTemporaryDir m_dir;
    platform::FileSystem m_fs;
};

} // namespace

TEST_F(PreviewLoaderTest, JpegWinsOverJpgOverBmp)
{
    bmp("sea.bmp", qRgb(255, 0, 0));
    EXPECT_EQ(dominant(preview()), 'r');
    jpeg("sea.jpg", qRgb(0, 255, 0));
    EXPECT_EQ(dominant(preview()), 'g');
    jpeg("sea.jpeg", qRgb(0, 0, 255));
    const QImage shown = preview();
    EXPECT_EQ(dominant(shown), 'b');
    EXPECT_EQ(shown.size(), QSize(398, 291)); // stretched to the pane
    EXPECT_EQ(shown.format(), QImage::Format_RGB32);
}

TEST_F(PreviewLoaderTest, NamesAreFoundWithoutRegardToCase)
{
    jpeg("SEA.JPG", qRgb(0, 255, 0));
    EXPECT_EQ(dominant(preview()), 'g');
    EXPECT_EQ(dominant(preview("Sea.MWX")), 'g');
    bmp(QStringLiteral("2020年03月17日.BMP"), qRgb(255, 0, 0));
    EXPECT_EQ(dominant(preview(QStringLiteral("2020年03月17日.txt"))), 'r');
}

TEST_F(PreviewLoaderTest, DamagedOrStrangeCandidatesLeaveTheEarlierPicture)
{
    bmp("sea.bmp", qRgb(255, 0, 0));
    const struct {
        const char* what;
        std::function<void(const QString&)> make;
    } cases[] = {
        {"text", [](const QString& p) { imaging_test::writeBytes(p, "not a picture\r\n"); }},
        {"empty", [](const QString& p) { imaging_test::writeBytes(p, QByteArray()); }},
        {"truncated",
         [](const QString& p) {
             const QByteArray j = imaging_test::encodeJpeg(imaging_test::detailedPicture(300, 200));
             imaging_test::writeBytes(p, j.left(j.size() / 3));
         }},
        {"named pipe",
         [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0644), 0); }},
        {"link loop",
         [this](const QString& p) {
             ASSERT_EQ(::symlink("loop.jpg", QFile::encodeName(p).constData()), 0);
             ASSERT_EQ(::symlink("sea.jpeg", QFile::encodeName(path("loop.jpg")).constData()), 0);
         }},
        {"folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }},
    };
    for (const auto& c : cases) {
        c.make(path("sea.jpeg"));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(dominant(preview()), 'r') << c.what;
        EXPECT_LT(timer.elapsed(), 5000) << c.what;
        QFile::remove(path("sea.jpeg"));
        QDir().rmdir(path("sea.jpeg"));
        QFile::remove(path("loop.jpg"));
    }
}

TEST_F(PreviewLoaderTest, NothingToShowGivesNullImage)
{
    EXPECT_TRUE(preview().isNull());
    imaging_test::writeBytes(path("sea.jpeg"), "text");
    EXPECT_TRUE(preview().isNull());

    // A header claiming 65,500 x 65,500 pixels is declined before any pixel memory is taken.
    QByteArray huge = imaging_test::encodeJpeg(plain(qRgb(0, 0, 255)));
    const int sof = static_cast<int>(huge.indexOf(QByteArray("\xff\xc0", 2)));
    huge[sof + 5] = char(0xff), huge[sof + 6] = char(0xdc), huge[sof + 7] = char(0xff),
               huge[sof + 8] = char(0xdc);
    imaging_test::writeBytes(path("sea.jpeg"), huge);
    EXPECT_TRUE(preview().isNull());
}

// The decoder's reduction: the least that still covers the pane, in eighths.
TEST(JpegReduction, TheLeastEighthsThatStillCoverThePane)
{
    struct Case {
        QSize picture;
        QSize cover;
        int eighths;
    };
    const Case cases[] = {
        {{640, 480}, {398, 291}, 5},   // 400 x 300, not the whole 640 x 480
        {{3200, 2400}, {398, 291}, 1}, // 400 x 300
        {{800, 600}, {398, 291}, 4},   // 400 x 300
        {{637, 466}, {398, 291}, 5},   // 399 x 292: libjpeg rounds up
        {{636, 464}, {398, 291}, 6},   // 5/8 would give 398 x 290: short by a row
        {{398, 291}, {398, 291}, 8},
        {{200, 100}, {398, 291}, 8},   // smaller than the pane: whole, then stretched
        {{4000, 1000}, {398, 291}, 3}, // the height decides: 1500 x 375
        {{640, 480}, {}, 8},           // no pane: whole
        {{640, 480}, {128, 96}, 2},    // a tile of 128: 160 x 120
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gallerio::jpegEighthsCovering(c.picture, c.cover), c.eighths)
            << c.picture.width() << "x" << c.picture.height() << " for " << c.cover.width() << "x"
            << c.cover.height();
    }
}

TEST_F(PreviewLoaderTest, ReducedDecodeShowsThePicture)
{
    // A large JPEG decoded at 1/8 still shows its colours where they are.
    QImage picture(3200, 2400, QImage::Format_RGB32);
    picture.fill(qRgb(255, 0, 0));
    for (int y = 0; y < 2400; ++y)
        for (int x = 1600; x < 3200; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 255));
    imaging_test::writeBytes(path("sea.jpg"), imaging_test::encodeJpeg(picture));
    const QImage shown = preview();
    ASSERT_EQ(shown.size(), QSize(398, 291));
    const QRgb left = shown.pixel(50, 150);
    const QRgb right = shown.pixel(350, 150);
    EXPECT_GT(qRed(left), 200);
    EXPECT_GT(qBlue(right), 200);
    // An empty pane leaves the decode unstretched.
    EXPECT_EQ(loadPreview(m_fs, path("sea.mwx"), QSize()).size(), QSize(3200, 2400));
    // A drawing of 640 x 480, decoded at 5/8, shows its halves where they are too.
    imaging_test::writeBytes(path("sea.jpg"), imaging_test::encodeJpeg(picture.scaled(640, 480)));
    const QImage drawing = preview();
    ASSERT_EQ(drawing.size(), QSize(398, 291));
    EXPECT_GT(qRed(drawing.pixel(50, 150)), 200);
    EXPECT_GT(qBlue(drawing.pixel(350, 150)), 200);
}

namespace
{

// Names are matched without regard to case, so an extension that found nothing is not asked
// for again in another spelling: on a file server each look that finds nothing is a round trip.
// One that found a file is asked again, as two spellings may be two files.
TEST(PreviewCandidates, AnExtensionThatFoundNothingIsNotAskedAgainInAnotherSpelling)
{
    struct Case {
        const char* name;
        QStringList present; // the folder's files, matched without regard to case
        QStringList asked;   // the spellings asked for, in order
        QStringList found;
    };
    const Case cases[] = {
        {"nothing", {}, {"/w/a.jpeg", "/w/a.JPG", "/w/a.bmp"}, {}},
        {"a jpeg", {"a.JPEG"}, {"/w/a.jpeg", "/w/a.JPEG", "/w/a.JPG", "/w/a.bmp"}, {"/w/a.JPEG"}},
        {"a bmp", {"a.bmp"}, {"/w/a.jpeg", "/w/a.JPG", "/w/a.bmp", "/w/a.BMP"}, {"/w/a.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        const QStringList found =
            gallerio::previewCandidates("/w/a.mwx", [&](const QString& path) -> QString {
                if (!asked.contains(path))
                    asked << path;
                const QString name = path.mid(3);
                for (const QString& file : c.present) {
                    if (file.compare(name, Qt::CaseInsensitive) == 0)
                        return "/w/" + file;
                }
                return {};
            });
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(found, c.found);
    }
}

} // namespace
