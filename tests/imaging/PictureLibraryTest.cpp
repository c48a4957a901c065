// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PictureLibrary.h"
#include "launcher/imaging/BitmapResize.h"
#include "launcher/imaging/PictureDecoder.h"
#include "platform/FileError.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/TestJpeg.h"
#include "tests/support/Fakes.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using gallerio::LibrarySheet;
using gallerio::PictureDecoder;
using gallerio::PictureLibrary;
using imaging_test::Sheet32;

namespace
{

// Fills a temporary folder with generated JPEG and BMP files, has the library list and build them,
// and checks the names, the index text and the bytes of the sheet. Names from listPictures go into
// build, which returns the sheet or throws platform::FileError; some tests pass names of their
// own, to reach files the listing leaves out or to fix the order. Expected tiles come from a
// separate full-size decode, and the fake file system can be told to fail a listing or a read. The
// later tests vary the thread count and hold the result to the single-threaded one.
class PictureLibraryTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.path() + '/' + name; }
    void write(const QString& name, const QByteArray& data)
    {
        imaging_test::writeBytes(path(name), data);
    }
    void writeJpeg(const QString& name, int w, int h, std::uint32_t seed = 1,
                   imaging_test::JpegOptions o = {})
    {
        write(name, imaging_test::encodeJpeg(imaging_test::detailedPicture(w, h, seed), o));
    }
    void writeBmp(const QString& name, const QImage& picture)
    {
        write(name, imaging_test::bmpBytes(picture));
    }

    // The tile by the plain road: a full-size decode, then the bilinear resize.
    QImage referenceTile(const QString& name) const
    {
        const QByteArray data = m_fs.readFile(path(name), platform::FileSystem::kDefaultReadLimit);
        return gallerio::BitmapResize_Bilinear(
            PictureDecoder::decodeFullSize(data, PictureDecoder::kindOf(name), path(name)), 50, 36);
    }

    // Each call uses a new library with the default thread count and lists the folder afresh, so
    // files written between two calls appear in the second sheet.
    LibrarySheet buildAll()
    {
        PictureLibrary library(m_fs);
        return library.build(m_dir.path(), library.listPictures(m_dir.path()));
    }

    QTemporaryDir m_dir;
    testing_support::FakeFileSystem m_fs;
};

// Slots run in rows of three, 70 pixels apart: a 50 x 36 tile, a gap of six rows, then a label ten
// rows high. Slot 4 is column 1, row 1, so its tile starts at (86, 82) and its label covers y 124
// to 133.
bool insideLabelOrTile(int x, int y, int count)
{
    for (int i = 0; i < count; ++i) {
        const int left = 16 + 70 * (i % 3);
        const int top = 12 + 70 * (i / 3);
        if (x >= left && x < left + 50 && y >= top && y < top + 36)
            return true;
        if (x >= left && x < left + 50 && y >= top + 42 && y < top + 52)
            return true;
    }
    return false;
}

} // namespace

// Case is ignored first and only breaks ties: A.JPEG precedes A.jpg because e sorts before g,
// while A.jpg precedes a.jpg as the capital of an otherwise equal name. Those two names need a
// file system that tells case apart.
TEST_F(PictureLibraryTest, ListsPicturesOnlyInOneCaseInsensitiveOrder)
{
    for (const char* name : {"b.jpg", "A.JPEG", "a.jpg", "A.jpg", "c.Bmp", "x y.jpg", ".hidden.jpg",
                             ".bmp", "notes.txt", "a.jpg.bak", "pic.png", "jpg"})
        write(QString::fromUtf8(name), "x");
    write(QStringLiteral("ねこ.jpeg"), "x");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.jpg"));
    // The folder, the pipe and the links all bear picture names, so only what they are can keep
    // them out. The two links point at each other and lead to no file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("sea.jpeg")).constData(), 0644), 0);
    ASSERT_EQ(::symlink("loop2.jpg", QFile::encodeName(path("loop.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("loop.jpg", QFile::encodeName(path("loop2.jpg")).constData()), 0);

    PictureLibrary library(m_fs);
    const QStringList expected = {
        "A.JPEG", "A.jpg", "a.jpg", "b.jpg", "c.Bmp", "x y.jpg", QStringLiteral("ねこ.jpeg")};
    EXPECT_EQ(library.listPictures(m_dir.path()), expected);
}

TEST_F(PictureLibraryTest, AFolderThatCannotBeListedHasNoPictures)
{
    write("a.jpg", "x");
    m_fs.listFailures.insert(m_dir.path());
    PictureLibrary library(m_fs);
    EXPECT_EQ(library.listPictures(m_dir.path()), QStringList());
    // A single entry: a listing that fails is asked for once and not tried again.
    EXPECT_EQ(m_fs.listings, QStringList({m_dir.path()}));
}

TEST_F(PictureLibraryTest, IndexTextIsTheNamesJoinedBySingleSpaces)
{
    writeJpeg("x y.jpg", 20, 10);
    writeBmp("CAT.BMP", imaging_test::detailedPicture(5, 5));
    writeJpeg("a.b.jpeg", 8, 8);
    // The order is that of the listing, not of the writing. Spaces inside a name are not escaped,
    // so the text alone does not tell where "x y.jpg" begins.
    EXPECT_EQ(buildAll().indexText, QStringLiteral("a.b.jpeg CAT.BMP x y.jpg"));

    QTemporaryDir empty;
    PictureLibrary library(m_fs);
    const LibrarySheet sheet = library.build(empty.path(), library.listPictures(empty.path()));
    EXPECT_EQ(sheet.indexText, QString());
    EXPECT_TRUE(sheet.indexText.isEmpty());
}

TEST_F(PictureLibraryTest, SheetHeightFollowsTheRowRule)
{
    // The heights fit 140 + 70 * ((n - 1) / 3) with C++ integer division: 3 gives 140, 4 gives
    // 210, 7 gives 280. For 0 the quotient -1 / 3 truncates to 0, so an empty sheet is as high as
    // one row of pictures.
    const struct {
        int pictures;
        int height;
    } cases[] = {{0, 140}, {1, 140}, {3, 140}, {4, 210}, {6, 210}, {7, 280}, {10, 350}};
    for (const auto& c : cases) {
        EXPECT_EQ(PictureLibrary::sheetHeight(c.pictures), c.height) << c.pictures;
    }
    // and the file agrees, for an empty folder and for seven pictures
    EXPECT_EQ(Sheet32{buildAll().thumbBmp}.height(), 140);
    // The check above needs the folder still empty, so these files may not be written any earlier.
    for (int i = 0; i < 7; ++i)
        writeBmp(QStringLiteral("p%1.bmp").arg(i), imaging_test::detailedPicture(3, 2, i));
    const LibrarySheet seven = buildAll();
    EXPECT_EQ(seven.height, 280);
    EXPECT_EQ(Sheet32{seven.thumbBmp}.height(), 280);
}

TEST_F(PictureLibraryTest, SheetIsA32BitBottomUpBmpWithTilesOnWhite)
{
    writeJpeg("a.jpg", 640, 480, 1);
    writeJpeg("b.JPG", 131, 77, 2, {.h = 1, .v = 1, .progressive = true});
    writeBmp("c.bmp", imaging_test::detailedPicture(100, 72, 3));
    writeBmp("d.bmp",
             imaging_test::detailedPicture(33, 20, 4).convertToFormat(QImage::Format_Indexed8));
    writeJpeg("e.jpeg", 50, 36, 5, {.grey = true});
    const LibrarySheet result = buildAll();
    const QByteArray& bmp = result.thumbBmp;

    // Five pictures take two rows, hence height 210 and 54 + 187,320 = 187,374 bytes. Rows of
    // four-byte pixels already end on the four-byte boundary BMP asks for, so there is no padding
    // to count.
    ASSERT_EQ(bmp.size(), 54 + 223 * 210 * 4);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(imaging_test::le32(bmp, 2), std::uint32_t(bmp.size()));
    EXPECT_EQ(imaging_test::le32(bmp, 10), 54u);  // pixel offset
    EXPECT_EQ(imaging_test::le32(bmp, 14), 40u);  // information header
    EXPECT_EQ(imaging_test::le32(bmp, 18), 223u); // width
    EXPECT_EQ(imaging_test::le32(bmp, 22), 210u); // positive height: bottom-up
    EXPECT_EQ(imaging_test::le16(bmp, 26), 1);    // planes
    EXPECT_EQ(imaging_test::le16(bmp, 28), 32);   // bits per pixel
    EXPECT_EQ(imaging_test::le32(bmp, 30), 0u);   // uncompressed
    EXPECT_EQ(imaging_test::le32(bmp, 34), 223u * 210 * 4);

    const Sheet32 sheet{bmp};
    const QStringList names = {"a.jpg", "b.JPG", "c.bmp", "d.bmp", "e.jpeg"};
    for (int i = 0; i < names.size(); ++i) {
        const QImage tile = referenceTile(names[i]);
        ASSERT_EQ(tile.size(), QSize(50, 36));
        for (int y = 0; y < 36; ++y) {
            for (int x = 0; x < 50; ++x) {
                // The tile has three bytes a pixel and the sheet four. They are compared in stored
                // order, so the tile must hold blue, green, red as the BMP does; the sheet's
                // fourth byte is not compared here.
                const std::uint8_t* want = tile.constScanLine(y) + 3 * x;
                const std::uint8_t* got = sheet.pixel(16 + 70 * (i % 3) + x, 12 + 70 * (i / 3) + y);
                ASSERT_TRUE(got[0] == want[0] && got[1] == want[1] && got[2] == want[2])
                    << names[i].toStdString() << " at " << x << "," << y;
            }
        }
    }
    for (int y = 0; y < 210; ++y) {
        for (int x = 0; x < 223; ++x) {
            // Letters depend on the machine's fonts, so the label boxes are left out. Ink that
            // spills outside a box still fails the check below.
            if (insideLabelOrTile(x, y, 5))
                continue;
            const std::uint8_t* p = sheet.pixel(x, y);
            ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 0) << x << "," << y;
        }
    }
}

// Both sheets put the same stem in the same slot under different extensions, so an extension left
// in the label would change its pixels. The stem a.b keeps its inner dot, since only the last part
// goes.
TEST_F(PictureLibraryTest, LabelIsTheNameWithoutItsLastExtension)
{
    // The same label text draws the same pixels, whatever font the machine has.
    const QImage white = [] {
        QImage w(8, 8, QImage::Format_RGB32);
        w.fill(Qt::white);
        return w;
    }();
    writeJpeg("CAT.JPG", 8, 8);
    writeBmp("a.b.bmp", white);
    PictureLibrary library(m_fs);
    // The names are passed directly to fix the slots: a listing would put a.b first and, for the
    // second sheet, take in all four files.
    const Sheet32 first{library.build(m_dir.path(), {"CAT.JPG", "a.b.bmp"}).thumbBmp};
    writeBmp("CAT.bmp", white);
    writeJpeg("a.b.jpg", 8, 8);
    const Sheet32 second{library.build(m_dir.path(), {"CAT.bmp", "a.b.jpg"}).thumbBmp};
    for (int i = 0; i < 2; ++i) {
        for (int y = 54; y < 64; ++y) {
            for (int x = 16 + 70 * i; x < 66 + 70 * i; ++x)
                ASSERT_EQ(std::memcmp(first.pixel(x, y), second.pixel(x, y), 4), 0)
                    << x << "," << y;
        }
    }
}

TEST_F(PictureLibraryTest, DamagedPicturesThrowAnErrorNamingTheFile)
{
    const QByteArray good = imaging_test::encodeJpeg(imaging_test::detailedPicture(64, 48));
    QByteArray hugeJpeg = good;
    // SOF0 height and width fields: 65,500 x 65,500
    const int sof = static_cast<int>(hugeJpeg.indexOf(QByteArray("\xff\xc0", 2)));
    // indexOf gives -1 when the marker is missing; stopping here keeps the writes below from
    // landing at the wrong offsets.
    ASSERT_GT(sof, 0);
    // Two marker bytes, two of length and one of precision come before the height, so it lies at
    // +5 and +6 and the width at +7 and +8, high byte first: 0xffdc is 65,500. The small file now
    // claims 4,290,250,000 pixels.
    hugeJpeg[sof + 5] = char(0xff);
    hugeJpeg[sof + 6] = char(0xdc);
    hugeJpeg[sof + 7] = char(0xff);
    hugeJpeg[sof + 8] = char(0xdc);
    QByteArray goodBmp = imaging_test::bmpBytes(imaging_test::detailedPicture(20, 10));
    QByteArray hugeBmp = goodBmp;
    // BMP stores the low byte first, so the same 65,500 is written dc ff. The upper two bytes of
    // both fields are already zero in a 20 x 10 picture.
    hugeBmp[18] = char(0xdc), hugeBmp[19] = char(0xff), hugeBmp[22] = char(0xdc),
    hugeBmp[23] = char(0xff);
    QByteArray badHeaderBmp = goodBmp;
    badHeaderBmp[28] = 13; // bits per pixel
    // Forty bytes are the 14-byte file header and only 26 of the 40 bytes of the information
    // header.
    QByteArray shortBmp = goodBmp.left(40);

    // The last case is a sound BMP under a .jpg name: it must be refused, because the name and not
    // the content picks the decoder.
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"empty.jpg", QByteArray()},
        {"text.jpeg", "これは画像ではありません\r\n"},
        {"truncated.jpg", good.left(good.size() / 2)},
        {"header only.jpg", good.left(200)},
        {"huge.jpg", hugeJpeg},
        {"empty.bmp", QByteArray()},
        {"text.bmp", "BM not really"},
        {"huge.bmp", hugeBmp},
        {"bad header.bmp", badHeaderBmp},
        {"short.bmp", shortBmp},
        {"bmp inside.jpg", goodBmp},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        write(name, c.data);
        PictureLibrary library(m_fs);
        try {
            library.build(m_dir.path(), {name});
            ADD_FAILURE() << c.name << " gave a sheet";
        } catch (const platform::FileError& e) {
            EXPECT_TRUE(e.message().contains(path(name))) << e.message().toStdString();
        }
        QFile::remove(path(name));
    }
}

// Opening a pipe for reading normally waits for a writer, and none comes here, so a library that
// simply opened it would hang the test instead of failing it.
TEST_F(PictureLibraryTest, PipesAndLinkLoopsThrowWithoutHanging)
{
    // Named as pictures but never listed; asked for by name they fail at once.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("sea.jpeg")).constData(), 0644), 0);
    ASSERT_EQ(::symlink("loop2.jpg", QFile::encodeName(path("loop.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("loop.jpg", QFile::encodeName(path("loop2.jpg")).constData()), 0);
    PictureLibrary library(m_fs);
    for (const char* name : {"sea.jpeg", "loop.jpg"}) {
        try {
            library.build(m_dir.path(), {QString::fromUtf8(name)});
            ADD_FAILURE() << name << " gave a sheet";
        } catch (const platform::FileError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(name))) << e.message().toStdString();
        }
    }
}

TEST_F(PictureLibraryTest, UnreadablePictureThrowsTheReadError)
{
    writeJpeg("a.jpg", 16, 16);
    // The file is a sound JPEG, so only this injected failure can make the build throw.
    m_fs.readFailures << path("a.jpg");
    PictureLibrary library(m_fs);
    EXPECT_THROW(library.build(m_dir.path(), {"a.jpg"}), platform::FileError);
}

TEST_F(PictureLibraryTest, DamagedBmpDataNeverCrashes)
{
    // Bad palette indices and broken run-length data: Qt may read them or refuse them, but the
    // sheet either gets a tile or a clear error.
    QImage indexed(16, 8, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(200, 100, 50)});
    indexed.fill(1);
    QByteArray palette = imaging_test::bmpBytes(indexed);
    // The header now asks for 65,535 colours of four bytes each, 262,140 bytes in all, while the
    // table set above has two.
    palette[46] = char(0xff); // colours used beyond the file
    palette[47] = char(0xff);
    QByteArray rle = imaging_test::bmpBytes(indexed);
    rle[30] = 1; // claims RLE8 over plain rows
    for (const QByteArray& data : {palette, rle}) {
        write("odd.bmp", data);
        PictureLibrary library(m_fs);
        try {
            const LibrarySheet sheet = library.build(m_dir.path(), {"odd.bmp"});
            EXPECT_EQ(sheet.height, 140);
        } catch (const platform::FileError& e) {
            EXPECT_TRUE(e.message().contains("odd.bmp"));
        }
    }
}

TEST_F(PictureLibraryTest, AThousandPictures)
{
    const QByteArray tiny = imaging_test::encodeJpeg(imaging_test::detailedPicture(8, 8));
    // Padding to four digits makes name order the same as number order; without it "pic 10" would
    // sort before "pic 2".
    for (int i = 0; i < 1000; ++i)
        write(QStringLiteral("pic %1.jpg").arg(i, 4, 10, QLatin1Char('0')), tiny);
    const LibrarySheet sheet = buildAll();
    EXPECT_EQ(sheet.height, 333 * 70 + 140);
    EXPECT_EQ(sheet.indexText.count(' '), 1999); // one inside each name, one between names
    EXPECT_TRUE(sheet.indexText.startsWith("pic 0000.jpg pic 0001.jpg"));
    EXPECT_TRUE(sheet.indexText.endsWith("pic 0999.jpg"));
    EXPECT_EQ(sheet.thumbBmp.size(), 54 + 223 * sheet.height * 4);
}

// The pool decodes the pictures of a library in any order; the files written must be the bytes
// of the single-threaded build all the same.
class PictureLibraryOnAPool : public PictureLibraryTest, public ::testing::WithParamInterface<int>
{
};

// Seven layouts in three sizes and two BMPs make 23 pictures. Each JPEG has its own seed, so a
// tile that lands in another picture's slot changes the bytes.
TEST_P(PictureLibraryOnAPool, BytesEqualTheSingleThreadedBuild)
{
    imaging_test::JpegOptions layouts[] = {{},
                                           {.h = 1, .v = 1},
                                           {.h = 2, .v = 1},
                                           {.progressive = true},
                                           {.grey = true},
                                           {.cmyk = true},
                                           {.restartRows = 1}};
    int n = 0;
    for (const auto& o : layouts) {
        for (const QSize size : {QSize(640, 480), QSize(97, 203), QSize(1920, 1080)}) {
            writeJpeg(QStringLiteral("p%1.jpg").arg(n, 2, 10, QLatin1Char('0')), size.width(),
                      size.height(), std::uint32_t(n), o);
            ++n;
        }
    }
    writeBmp("b1.bmp", imaging_test::detailedPicture(300, 200, 5));
    writeBmp("b2.BMP",
             imaging_test::detailedPicture(31, 17, 6).convertToFormat(QImage::Format_Indexed8));
    PictureLibrary one(m_fs, 1);
    const QStringList names = one.listPictures(m_dir.path());
    ASSERT_EQ(names.size(), n + 2);
    const LibrarySheet expected = one.build(m_dir.path(), names);
    PictureLibrary pool(m_fs, GetParam());
    // The same library builds three times: thread timing gets a chance to differ, and anything
    // left over from one build would show in the next.
    for (int round = 0; round < 3; ++round) {
        const LibrarySheet sheet = pool.build(m_dir.path(), names);
        EXPECT_EQ(sheet.indexText, expected.indexText);
        EXPECT_EQ(sheet.height, expected.height);
        ASSERT_EQ(sheet.thumbBmp, expected.thumbBmp) << "round " << round;
    }
}

// Several bad pictures: the one reported is the first in list order, as on one thread, and no
// sheet comes out.
TEST_P(PictureLibraryOnAPool, FirstBadPictureInListOrderIsReported)
{
    const QByteArray good = imaging_test::encodeJpeg(imaging_test::detailedPicture(800, 600));
    for (int i = 0; i < 12; ++i)
        write(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), good);
    const struct {
        const char* name;
        std::function<void()> spoil;
        const char* reported;
    } cases[] = {
        {"damaged_then_damaged",
         [&] {
             write("p05.jpg", good.left(300));
             // Plain text can be refused sooner than the cut p05, so a pool that reported
             // whichever failure arrived first could name the wrong file.
             write("p09.jpg", "text");
         },
         "p05.jpg"},
        {"damaged_then_unreadable",
         [&] {
             write("p03.jpg", good.left(good.size() / 2));
             m_fs.readFailures << path("p10.jpg");
         },
         "p03.jpg"},
        {"unreadable_then_damaged",
         [&] {
             m_fs.readFailures << path("p02.jpg");
             write("p07.jpg", "text");
         },
         "p02.jpg"},
        {"last_damaged", [&] { write("p11.jpg", "text"); }, "p11.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All twelve files are restored and the read failures cleared before spoiling; otherwise a
        // bad file from an earlier case could be the one reported.
        for (int i = 0; i < 12; ++i)
            write(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), good);
        m_fs.readFailures.clear();
        c.spoil();
        PictureLibrary library(m_fs, GetParam());
        try {
            library.build(m_dir.path(), library.listPictures(m_dir.path()));
            ADD_FAILURE() << "gave a sheet";
        } catch (const platform::FileError& e) {
            EXPECT_TRUE(e.message().contains(path(QString::fromUtf8(c.reported))))
                << e.message().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, PictureLibraryOnAPool, ::testing::Values(2, 3, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // GoogleTest accepts only letters, digits and underscores in this
                             // suffix, and each value must give a different one.
                             return std::to_string(info.param) + "_threads";
                         });

// A long rebuild lets the window repaint: the pump runs on the calling thread, never long apart.
TEST_F(PictureLibraryTest, LongRebuildPumpsTheWindowOnTheCallingThread)
{
    const QByteArray big = imaging_test::encodeJpeg(imaging_test::detailedPicture(1920, 1080));
    for (int i = 0; i < 24; ++i)
        write(QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), big);
    // With 1 the decoding stays on the calling thread, with 0 it goes to jobs; the pump must be
    // called from the caller's thread in both.
    for (const int threads : {1, 0}) {
        SCOPED_TRACE(threads == 1 ? "calling thread" : "jobs");
        PictureLibrary library(m_fs, threads);
        QElapsedTimer timer;
        timer.start();
        qint64 last = 0;
        qint64 longestGap = 0;
        int pumps = 0;
        const Qt::HANDLE caller = QThread::currentThreadId();
        library.build(m_dir.path(), library.listPictures(m_dir.path()), [&] {
            EXPECT_EQ(QThread::currentThreadId(), caller);
            ++pumps;
            // As last starts at 0, the wait before the first pump counts as a gap too.
            longestGap = std::max(longestGap, timer.elapsed() - last);
            last = timer.elapsed();
        });
        const qint64 total = timer.elapsed();
        if (total < 100)
            continue; // too fast to tell on this machine
        EXPECT_GE(pumps, 2);
        // The limit is half a second or a third of the whole build, whichever is longer: a 900 ms
        // build is held to 500 ms, a 3000 ms build to 1000 ms, so a slow machine gets room in
        // proportion.
        EXPECT_LT(longestGap, std::max<qint64>(500, total / 3));
    }
}
