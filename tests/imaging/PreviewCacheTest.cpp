// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PreviewCache.h"
#include "launcher/imaging/PictureVetting.h"
#include "launcher/imaging/PreviewLoader.h"

#include "platform/FileReadView.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "portable/LittleEndian.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/TestJpeg.h"
#include "tests/support/Fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <functional>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using gallerio::loadPreview;
using gallerio::PreviewCache;

namespace
{

using imaging_test::plain;

// Replaces a file as a save does: a temporary file renamed over it.
void replaceFile(const QString& path, const QByteArray& bytes)
{
    // The rename puts a new file, with an identity of its own, under the old name, where writing
    // in place would keep the old one. A failed ASSERT leaves only this helper, so the calling
    // test carries on.
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
}

// A JPEG whose header claims 65,500 x 65,500 pixels.
QByteArray bombJpeg()
{
    QByteArray bytes = imaging_test::encodeJpeg(plain(qRgb(0, 0, 255)));
    // FF C0 opens a baseline frame header: two bytes of marker, two of length, one of precision,
    // then the height at +5 and the width at +7, both big-endian. FF DC is 65,500. A progressive
    // JPEG opens its frame with FF C2 instead, so the source has to be encoded as baseline.
    const int sof = static_cast<int>(bytes.indexOf(QByteArray("\xff\xc0", 2)));
    bytes[sof + 5] = char(0xff), bytes[sof + 6] = char(0xdc), bytes[sof + 7] = char(0xff),
                bytes[sof + 8] = char(0xdc);
    return bytes;
}

// A BMP whose header claims 40,000 x 40,000 pixels.
QByteArray bombBmp()
{
    QByteArray bytes = imaging_test::bmpBytes(plain(qRgb(0, 0, 255)));
    // Width sits at offset 18 and height at 22, each as 32 little-endian bits: 40 9C 00 00 is
    // 0x9C40, or 40,000. The pixel data stays that of the small picture.
    for (int at : {18, 22}) {
        bytes[at] = char(0x40), bytes[at + 1] = char(0x9c), bytes[at + 2] = 0, bytes[at + 3] = 0;
    }
    return bytes;
}

// The first 26 bytes of a BMP: its header's size, then the sizes in its 16 or 32 bits.
QByteArray bmpHeader(quint32 headerSize, qint32 width, qint32 height)
{
    QByteArray bytes("BM");
    // With "BM" these zeros make up the 14-byte file header, so the info header's own size falls
    // at offset 14.
    bytes.append(12, '\0');
    portable::appendLe32(bytes, headerSize);
    // The 12-byte core header keeps its sizes in 16 bits each. Four bytes of padding bring this
    // branch to the same 26 bytes as the other: 14 + 4 + 2 + 2 + 4 against 14 + 4 + 4 + 4.
    if (headerSize == 12) {
        portable::appendLe16(bytes, quint16(width));
        portable::appendLe16(bytes, quint16(height));
        bytes.append(4, '\0');
    } else {
        // The cast keeps the two's complement bits, so a height of -480 is written as 0xFFFFFE20,
        // which is how a BMP marks rows stored from the top down.
        portable::appendLe32(bytes, quint32(width));
        portable::appendLe32(bytes, quint32(height));
    }
    return bytes;
}

TEST(PictureVetting, ABitmapPassesByTheSizeItsHeaderNames)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool fit;
    };
    // The negative bomb matters because 40000 x -40000 is below zero as a signed product and would
    // slip under a plain upper limit. "cut short" loses the last two bytes of the height, and "not
    // a bitmap" has a sound header behind the wrong first bytes.
    const Case cases[] = {
        {"bottom-up", bmpHeader(40, 640, 480), true},
        {"top-down", bmpHeader(40, 640, -480), true},
        {"top-down bomb", bmpHeader(40, 40000, -40000), false},
        {"core header", bmpHeader(12, 1024, 768), true},
        {"core header bomb", bmpHeader(12, 0xFFFF, 0xFFFF), false},
        {"no pixels", bmpHeader(40, 0, 480), false},
        {"unknown header", bmpHeader(20, 640, 480), false},
        {"cut short", bmpHeader(40, 640, 480).left(24), false},
        {"not a bitmap", "GIF89a" + bmpHeader(40, 640, 480), false},
    };
    for (const Case& c : cases) {
        platform::MemoryFileReadView view;
        view.put("/w/sea.bmp", c.bytes);
        EXPECT_EQ(gallerio::fitForDecoder(view, "/w/sea.bmp"), c.fit) << c.what;
    }
}

// Gives each test a temporary folder of its own on the real disk. The caches are locals of the
// test bodies, so they are gone before m_fs and the folder are destroyed.
class PreviewCacheTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.path() + '/' + name; }
    void jpeg(const QString& name, QRgb colour, int w = 64, int h = 48)
    {
        imaging_test::writeBytes(path(name), imaging_test::encodeJpeg(plain(colour, w, h)));
    }
    void bmp(const QString& name, QRgb colour)
    {
        imaging_test::writeBytes(path(name), imaging_test::bmpBytes(plain(colour)));
    }
    // The yardstick for the cache: a decode that goes past it, and so leaves its counters alone.
    QImage fresh(const QString& owner) const { return loadPreview(m_fs, path(owner)); }

    QTemporaryDir m_dir;
    platform::FileSystem m_fs;
};

} // namespace

// What the cache gives is what a fresh decode gives, for every kind of candidate set; asked
// again, it gives it without a second decode.
struct CandidateCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Fills the empty folder with candidates for the owner "sea" before any cache exists.
    std::function<void(const QString& folder)> make;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CandidateCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const CandidateCase& c, std::ostream* os)
{
    *os << c.name;
}

// A free function because the case lambdas below run without a fixture object and know only the
// folder's path.
void writeJpeg(const QString& file, QRgb colour)
{
    imaging_test::writeBytes(file, imaging_test::encodeJpeg(plain(colour)));
}

void writeBmp(const QString& file, QRgb colour)
{
    imaging_test::writeBytes(file, imaging_test::bmpBytes(plain(colour)));
}

// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class PreviewCacheCandidates : public PreviewCacheTest,
                               public ::testing::WithParamInterface<CandidateCase>
{
};

TEST_P(PreviewCacheCandidates, SameAsAFreshDecodeAndDecodedOnce)
{
    GetParam().make(m_dir.path());
    // With no usable candidate this is a null image. Two null QImages compare equal, so the
    // "nothing" case passes through the same checks.
    const QImage expected = fresh("sea.mwx");
    PreviewCache cache(m_fs);
    EXPECT_EQ(cache.preview(path("sea.mwx")), expected);
    // Taken after the first request and compared with itself later, so the test need not know how
    // many decodes a candidate set costs, such as one with a damaged JPEG ahead of its BMP.
    const int decodes = cache.stats().callerDecodes;
    EXPECT_EQ(cache.preview(path("sea.mwx")), expected);
    EXPECT_EQ(cache.stats().callerDecodes, decodes) << "asked again, decoded again";
    // A memo's path names the same picture: the press and the selection of a click share it.
    EXPECT_EQ(cache.preview(path("sea.txt")), expected);
    EXPECT_EQ(cache.stats().callerDecodes, decodes);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PreviewCacheCandidates,
    ::testing::Values(
        CandidateCase{"jpeg_over_jpg_over_bmp",
                      [](const QString& d) {
                          writeBmp(d + "/sea.bmp", qRgb(255, 0, 0));
                          writeJpeg(d + "/sea.jpg", qRgb(0, 255, 0));
                          writeJpeg(d + "/sea.jpeg", qRgb(0, 0, 255));
                      }},
        CandidateCase{"damaged_jpeg_leaves_the_bmp",
                      [](const QString& d) {
                          writeBmp(d + "/sea.bmp", qRgb(255, 0, 0));
                          imaging_test::writeBytes(d + "/sea.jpeg", "not a picture");
                      }},
        CandidateCase{"upper_case_name",
                      [](const QString& d) { writeJpeg(d + "/SEA.JPG", qRgb(0, 255, 0)); }},
        CandidateCase{"large_jpeg_reduced",
                      [](const QString& d) {
                          imaging_test::writeBytes(
                              d + "/sea.jpeg",
                              imaging_test::encodeJpeg(imaging_test::detailedPicture(1920, 1080)));
                      }},
        CandidateCase{"nothing", [](const QString&) {}}),
    [](const ::testing::TestParamInfo<CandidateCase>& info) { return info.param.name; });

TEST_F(PreviewCacheTest, ReplacedPictureIsDecodedAfresh)
{
    // The same size and the same second: only the file's identity tells the versions apart.
    const QByteArray red = imaging_test::encodeJpeg(plain(qRgb(255, 0, 0)));
    QByteArray blue = imaging_test::encodeJpeg(plain(qRgb(0, 0, 255)));
    // Equal sizes take away the length as a clue. If blue is the shorter, the zeros land after its
    // end-of-image marker, where they do not change the picture.
    blue.resize(red.size(), '\0');
    imaging_test::writeBytes(path("sea.jpeg"), red);
    PreviewCache cache(m_fs);
    EXPECT_EQ(cache.preview(path("sea.mwx")), fresh("sea.mwx"));
    // Goes through a rename on purpose, as writeBytes above made the first version and the new one
    // must differ in identity.
    replaceFile(path("sea.jpeg"), blue);
    const QImage shown = cache.preview(path("sea.mwx"));
    EXPECT_EQ(shown, fresh("sea.mwx"));
    EXPECT_GT(qBlue(shown.pixel(10, 10)), 200);
    // A new kind beside it that wins is shown too.
    bmp("zoo.bmp", qRgb(255, 0, 0));
    EXPECT_GT(qRed(cache.preview(path("zoo.mwx")).pixel(5, 5)), 200);
    // The BMP already shown has not changed, so checking that file alone would not be enough: the
    // new JPG outranks it and must be noticed.
    jpeg("zoo.jpg", qRgb(0, 255, 0));
    EXPECT_GT(qGreen(cache.preview(path("zoo.mwx")).pixel(5, 5)), 200);
}

TEST_F(PreviewCacheTest, NeighboursAreReadyWithoutADecodeOfTheCaller)
{
    const QStringList names = {"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < names.size(); ++i)
        imaging_test::writeBytes(path(names[i] + ".jpeg"),
                                 imaging_test::encodeJpeg(imaging_test::detailedPicture(
                                     800, 600, static_cast<std::uint32_t>(i))));
    PreviewCache cache(m_fs);
    const auto owner = [&](int i) { return path(names[i] + ".mwx"); };
    // Picture b is decoded by the caller here, which is why it is missing from the worker's count
    // below.
    cache.preview(owner(1));
    cache.prefetchAround(1, static_cast<int>(names.size()), owner);
    // The worker runs in the background, so its counters are read only once it has finished.
    ASSERT_TRUE(cache.waitForPrefetch(10000));
    // Moving down from 1: 2, 0, 3 and 4 are decoded; 5 is not.
    EXPECT_EQ(cache.stats().workerDecodes, 4);
    const int before = cache.stats().callerDecodes;
    for (int i : {2, 0, 3, 4})
        EXPECT_EQ(cache.preview(owner(i)), loadPreview(m_fs, owner(i))) << names[i].toStdString();
    EXPECT_EQ(cache.stats().callerDecodes, before);
    // f lay beyond the prefetched range, so this request costs the caller exactly one decode and
    // also leaves f in the cache.
    cache.preview(owner(5));
    EXPECT_EQ(cache.stats().callerDecodes, before + 1);

    // Moving up from 4 to 3 looks upward first.
    cache.prefetchAround(4, static_cast<int>(names.size()), owner);
    // Nothing is left to decode for either call: a, c, d and e came from the worker, b and f from
    // the caller's own requests. The worker's count therefore stays at 4.
    cache.prefetchAround(3, static_cast<int>(names.size()), owner);
    ASSERT_TRUE(cache.waitForPrefetch(10000));
    EXPECT_EQ(cache.stats().workerDecodes, 4) << "all neighbours were kept already";
}

TEST_F(PreviewCacheTest, BadFilesNeverReachTheWorker)
{
    // Each bad file is the owner's preferred candidate; most have a good BMP behind them, which
    // the worker does decode.
    const struct {
        const char* name;
        const char* ext;
        std::function<void(const QString&)> make;
        bool goodBmp;
        // How many candidates the cache turns away before decoding. For "jpeg_bomb" that is 1, and
        // the BMP behind it then makes workerDecodes 1; "bmp_bomb" has nothing behind it, so it
        // gives 1, 0 and a null picture.
        int declined; // a pipe is no candidate at all
    } cases[] = {
        {"pipe", ".jpeg",
         [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0644), 0); },
         true, 0},
        {"jpeg_bomb", ".jpeg", [](const QString& p) { imaging_test::writeBytes(p, bombJpeg()); },
         true, 1},
        {"over_the_read_limit", ".jpg",
         [](const QString& p) {
             imaging_test::writeBytes(p, imaging_test::encodeJpeg(plain(qRgb(0, 0, 255))));
             // Grows the file to one byte over the limit without writing the data. Its start is
             // still a valid JPEG, so size is the only ground for declining it.
             ASSERT_EQ(::truncate(QFile::encodeName(p).constData(),
                                  platform::FileSystem::kDefaultReadLimit + 1),
                       0);
         },
         true, 1},
        {"no_frame_header", ".jpeg",
         [](const QString& p) { imaging_test::writeBytes(p, "\xff\xd8\xff\xd9"); }, true, 1},
        {"bmp_bomb", ".bmp", [](const QString& p) { imaging_test::writeBytes(p, bombBmp()); },
         false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own base name, so files left in the folder by earlier cases are no
        // candidates for this owner.
        const QString owner = path(QStringLiteral("w_%1.mwx").arg(QLatin1String(c.name)));
        c.make(platform::replaceExtension(owner, QLatin1String(c.ext)));
        if (c.goodBmp)
            bmp(QStringLiteral("w_%1.bmp").arg(QLatin1String(c.name)), qRgb(255, 0, 0));
        // A new cache for each case starts its counters from zero.
        PreviewCache cache(m_fs);
        cache.prefetch({owner});
        ASSERT_TRUE(cache.waitForPrefetch(10000));
        EXPECT_EQ(cache.stats().declined, c.declined);
        EXPECT_EQ(cache.stats().workerDecodes, c.goodBmp ? 1 : 0);
        // The time covers both the cached request and the fresh decode. Opening a pipe that has no
        // writer can block, so neither may try to read one.
        QElapsedTimer timer;
        timer.start();
        const QImage shown = cache.preview(owner);
        EXPECT_EQ(shown, loadPreview(m_fs, owner));
        EXPECT_EQ(shown.isNull(), !c.goodBmp);
        EXPECT_LT(timer.elapsed(), 5000);
    }
}

TEST_F(PreviewCacheTest, BoundedAndDroppedWhenTheFolderChanges)
{
    for (int i = 0; i < 5; ++i)
        jpeg(QStringLiteral("p%1.jpeg").arg(i), qRgb(i * 50, 0, 0));
    // Room for four pictures of the pane.
    PreviewCache cache(m_fs, QSize(398, 291),
                       4 * gallerio::PictureCache::costOf(QImage(398, 291, QImage::Format_RGB32)));
    // Every picture is stretched to the pane and costs the same, so the fifth, p4, pushes out p0.
    for (int i = 0; i < 5; ++i)
        cache.preview(path(QStringLiteral("p%1.mwx").arg(i)));
    EXPECT_EQ(cache.stats().callerDecodes, 5);
    cache.preview(path("p4.mwx"));
    EXPECT_EQ(cache.stats().callerDecodes, 5) << "the newest is kept";
    // Bringing p0 back is the sixth decode and pushes out another old picture, but p4 stays. That
    // matters below, where p4 must be lost through the change of folder and not for want of room.
    cache.preview(path("p0.mwx"));
    EXPECT_EQ(cache.stats().callerDecodes, 6) << "the oldest of five was dropped";

    QDir().mkpath(path("other"));
    jpeg("other/q.jpeg", qRgb(0, 0, 255));
    cache.preview(path("other/q.mwx"));
    // q was the seventh decode, and p4 is the eighth although there was room to keep it: moving to
    // another folder emptied the cache. The call to fresh is not counted.
    EXPECT_EQ(cache.preview(path("p4.mwx")), fresh("p4.mwx"));
    EXPECT_EQ(cache.stats().callerDecodes, 8) << "pictures of the folder left were kept";

    EXPECT_EQ(cache.shownOwner(), path("p4.mwx"));
    // Forgets the shown owner as well as the pictures, so the next request for p4 is the ninth
    // decode.
    cache.clear();
    EXPECT_TRUE(cache.shownOwner().isEmpty());
    cache.preview(path("p4.mwx"));
    EXPECT_EQ(cache.stats().callerDecodes, 9);
}

// The caller decodes a picture the worker is still busy with, rather than wait for it; and a
// cache destroyed during a long decode does not wait for it to end.
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadChecked = true;
#else
constexpr bool kThreadChecked = false;
#endif

TEST_F(PreviewCacheTest, NeitherTheCallerNorTheDestructionWaitsForTheWorker)
{
    // A progressive JPEG is decoded in several passes over the whole picture, which keeps the
    // worker busy for longer.
    imaging_test::JpegOptions progressive;
    progressive.progressive = true;
    imaging_test::writeBytes(
        path("big.jpeg"),
        imaging_test::encodeJpeg(imaging_test::detailedPicture(6000, 4000, 3), progressive));
    jpeg("small.jpeg", qRgb(0, 255, 0));
    QElapsedTimer timer;
    timer.start();
    // Measures the decode on the machine at hand, so the limits below scale with its speed instead
    // of being fixed times.
    const QImage expected = fresh("big.mwx");
    const qint64 decode = timer.elapsed();
    ASSERT_GT(decode, 20) << "the picture must take a while to decode";

    auto cache = std::make_unique<PreviewCache>(m_fs);
    cache->prefetch({path("big.mwx")});
    // Lets the worker get well into the picture. If a decode takes 400 ms, this sleeps 100 and
    // leaves about 300, so a caller or a destructor that waited for the end would overrun the
    // limit of 200.
    QThread::msleep(static_cast<unsigned long>(decode / 4));
    timer.restart();
    EXPECT_EQ(cache->preview(path("small.mwx")), fresh("small.mwx"));
    const qint64 caller = timer.elapsed();

    timer.restart();
    // Destroying the cache through the pointer lets the destructor be timed by itself, while the
    // large decode should still be running.
    cache.reset();
    const qint64 destruction = timer.elapsed();
    // Under the thread checker every access is slowed many times over, unevenly, so its build
    // checks the hand-offs of this road and the other builds check its times.
    if (!kThreadChecked) {
        EXPECT_LT(caller, decode / 2);
        EXPECT_LT(destruction, decode / 2);
    }
}

// The whole base name has to match, so "seal" is not taken for "sea", while the case of the
// letters does not count. An empty path on either side is never a match.
TEST(PreviewCandidate, SameFolderAndBaseNameWithAPictureExtension)
{
    EXPECT_TRUE(gallerio::isPreviewCandidate("/w/sea.mwx", "/w/sea.jpeg"));
    EXPECT_TRUE(gallerio::isPreviewCandidate("/w/sea.mwx", "/w/SEA.BMP"));
    EXPECT_TRUE(gallerio::isPreviewCandidate("/w/2020_03_17.txt", "/w/2020_03_17.jpg"));
    EXPECT_FALSE(gallerio::isPreviewCandidate("/w/sea.mwx", "/w/sea.png"));
    EXPECT_FALSE(gallerio::isPreviewCandidate("/w/sea.mwx", "/v/sea.jpeg"));
    EXPECT_FALSE(gallerio::isPreviewCandidate("/w/sea.mwx", "/w/seal.jpeg"));
    EXPECT_FALSE(gallerio::isPreviewCandidate("", "/w/sea.jpeg"));
    EXPECT_FALSE(gallerio::isPreviewCandidate("/w/sea.mwx", ""));
}

// A file system whose worker reads come from memory: what the worker decodes shows whether it
// read through the view or went to the disk itself.
using MemoryViewFileSystem =
    testing_support::FileSystemReadingThrough<platform::MemoryFileReadView>;

TEST_F(PreviewCacheTest, TheWorkerReadsThroughTheFileSystemsView)
{
    // On the disk, blue pictures: the candidates are found there, on the window's thread.
    jpeg("sea.jpeg", qRgb(0, 0, 255));
    jpeg("land.jpeg", qRgb(0, 0, 255));
    // Declared before the cache that uses it, so it is destroyed after it.
    MemoryViewFileSystem fs;
    // In the view, a red sea.jpeg and no land.jpeg at all.
    fs.view.put(path("sea.jpeg"), imaging_test::encodeJpeg(plain(qRgb(255, 0, 0))));
    PreviewCache cache(fs);
    cache.prefetch({path("sea.mwx"), path("land.mwx")});
    ASSERT_TRUE(cache.waitForPrefetch(10000));
    // Both pictures exist on the disk, so a worker that read from there would have decoded two.
    EXPECT_EQ(cache.stats().workerDecodes, 1) << "land.jpeg is not in the view";
    EXPECT_EQ(fs.view.opened(), QStringList({path("sea.jpeg"), path("sea.jpeg")}))
        << "vetted, then read";
    const QImage shown = cache.preview(path("sea.mwx"));
    // No decode by the caller means the picture examined next is the one the worker made: red from
    // the view, where the disk holds blue.
    EXPECT_EQ(cache.stats().callerDecodes, 0);
    EXPECT_GT(qRed(shown.pixel(10, 10)), 200) << "the worker's picture is the view's";
}
