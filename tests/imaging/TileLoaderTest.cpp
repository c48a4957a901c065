// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/TileLoader.h"
#include "launcher/imaging/PreviewLoader.h"
#include "launcher/imaging/ThumbnailStore.h"

#include "platform/FileReadView.h"
#include "platform/FileSystem.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/TestJpeg.h"
#include "tests/support/Fakes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <utime.h>

using gallerio::ThumbnailStore;
using gallerio::TileLoader;

namespace
{

using imaging_test::plain;

QByteArray jpegOf(QRgb colour, int w = 64, int h = 48)
{
    return imaging_test::encodeJpeg(plain(colour, w, h));
}

// Moves a file's modification time, as a later save would.
void setMtime(const QString& path, qint64 seconds)
{
    const struct utimbuf times {
        static_cast<time_t>(seconds), static_cast<time_t>(seconds)
    };
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

class TileLoaderTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.path() + '/' + name; }
    QString owner(const QString& name) const { return path(name + ".mwx"); }
    void put(const QString& name, const QByteArray& bytes) const
    {
        imaging_test::writeBytes(path(name), bytes);
    }
    // Asks for owners and waits until every answer is in; the works whose tileChanged came.
    QStringList load(TileLoader& loader, const QStringList& owners) const
    {
        QStringList changed;
        const auto connection =
            QObject::connect(&loader, &gallerio::TileSource::tileChanged,
                             [&](const QString& ownerPath) { changed << ownerPath; });
        loader.want(owners);
        EXPECT_TRUE(loader.waitForIdle(20000));
        QObject::disconnect(connection);
        return changed;
    }

    QTemporaryDir m_dir;
    platform::FileSystem m_fs;
};

} // namespace

TEST_F(TileLoaderTest, TheTileIsThePreviewsPictureFittedWithoutDistortion)
{
    // The preview's rule picks sea.jpeg over sea.jpg over sea.bmp; a large camera picture is
    // fitted within the edge keeping its 4:3 shape, a small one is not enlarged.
    put("sea.bmp", imaging_test::bmpBytes(plain(qRgb(255, 0, 0))));
    put("sea.jpg", jpegOf(qRgb(0, 255, 0)));
    put("sea.jpeg", jpegOf(qRgb(0, 0, 255), 2000, 1500));
    put("TALL.BMP", imaging_test::bmpBytes(plain(qRgb(255, 0, 0), 300, 600)));
    put("small.jpg", jpegOf(qRgb(0, 255, 0), 40, 30));
    TileLoader loader(m_fs, nullptr, 128);
    const QStringList owners = {owner("sea"), owner("tall"), owner("small"), owner("none")};
    const QStringList changed = load(loader, owners);
    EXPECT_EQ(QSet<QString>(changed.begin(), changed.end()),
              QSet<QString>(owners.begin(), owners.end()));

    const QImage sea = loader.tile(owner("sea"));
    EXPECT_EQ(sea.size(), QSize(128, 96));
    EXPECT_GT(qBlue(sea.pixel(64, 48)), 200);
    EXPECT_EQ(loader.tile(owner("tall")).size(), QSize(64, 128));
    EXPECT_EQ(loader.tile(owner("small")).size(), QSize(40, 30));
    EXPECT_TRUE(loader.tile(owner("none")).isNull());
    EXPECT_EQ(loader.stats().decodes, 3);

    // Asked again, nothing is decoded again.
    EXPECT_TRUE(load(loader, owners).isEmpty());
    EXPECT_EQ(loader.stats().decodes, 3);

    // A first capture for a work that had none.
    put("none.JPEG", jpegOf(qRgb(0, 255, 0)));
    loader.forget(owner("none"));
    load(loader, owners);
    EXPECT_GT(qGreen(loader.tile(owner("none")).pixel(5, 5)), 200);
}

namespace
{

QByteArray bombJpeg()
{
    QByteArray bytes = jpegOf(qRgb(0, 0, 255));
    const int sof = static_cast<int>(bytes.indexOf(QByteArray("\xff\xc0", 2)));
    bytes[sof + 5] = char(0xff), bytes[sof + 6] = char(0xdc), bytes[sof + 7] = char(0xff),
                bytes[sof + 8] = char(0xdc);
    return bytes;
}

QByteArray bombBmp()
{
    QByteArray bytes = imaging_test::bmpBytes(plain(qRgb(0, 0, 255)));
    for (int at : {18, 22})
        bytes[at] = char(0x40), bytes[at + 1] = char(0x9c), bytes[at + 2] = 0, bytes[at + 3] = 0;
    return bytes;
}

struct BadCase {
    const char* name;
    const char* file;
    std::function<QByteArray()> bytes; // empty: a FIFO
};

void PrintTo(const BadCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace

class TileLoaderBadPictures : public TileLoaderTest, public ::testing::WithParamInterface<BadCase>
{
};

// A bad picture gets the placeholder without a decoder seeing it, and leaves a failure entry
// so that the next start does not even open it.
TEST_P(TileLoaderBadPictures, NeverReachADecoder)
{
    const BadCase& c = GetParam();
    if (c.bytes) {
        put(c.file, c.bytes());
    } else {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path(c.file)).constData(), 0600), 0);
    }
    QTemporaryDir cache;
    const ThumbnailStore store(cache.path(), 128);
    TileLoader loader(m_fs, &store, 128);
    // The FIFO is no candidate (not a regular file); the others are declined by the vetting.
    EXPECT_EQ(load(loader, {owner("bad")}), QStringList{owner("bad")});
    EXPECT_TRUE(loader.tile(owner("bad")).isNull());
    EXPECT_EQ(loader.stats().decodes, 0);
    if (!c.bytes)
        return;
    EXPECT_EQ(loader.stats().declined, 1);
    EXPECT_TRUE(QFile::exists(store.failurePath(path(c.file))));
    TileLoader again(m_fs, &store, 128);
    load(again, {owner("bad")});
    EXPECT_TRUE(again.tile(owner("bad")).isNull());
    EXPECT_EQ(again.stats().declined, 0) << "the failure entry should have kept it unopened";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TileLoaderBadPictures,
    ::testing::Values(BadCase{"jpeg_bomb", "bad.jpeg", bombJpeg},
                      BadCase{"bmp_bomb", "bad.bmp", bombBmp},
                      BadCase{"truncated_before_the_frame", "bad.jpg",
                              [] { return jpegOf(qRgb(1, 2, 3)).left(20); }},
                      BadCase{"no_picture", "bad.jpeg", [] { return QByteArray("GIF89a"); }},
                      BadCase{"fifo", "bad.jpeg", {}}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST_F(TileLoaderTest, ADamagedPictureBehindAGoodHeaderIsPassedOver)
{
    // The header is whole, the scan is cut: the decoder finds it, the next candidate shows.
    put("sea.bmp", imaging_test::bmpBytes(plain(qRgb(255, 0, 0))));
    const QByteArray whole = imaging_test::encodeJpeg(imaging_test::detailedPicture(640, 480));
    put("sea.jpeg", whole.left(whole.size() / 2));
    TileLoader loader(m_fs, nullptr, 128);
    load(loader, {owner("sea")});
    EXPECT_GT(qRed(loader.tile(owner("sea")).pixel(5, 5)), 200);
}

namespace
{

// The disk, with the first open held until the test lets it go, and every open noted.
class GatedView : public platform::FileReadView
{
public:
    std::optional<platform::FileStamp> stamp(const QString& path) const override
    {
        return m_real.stamp(path);
    }
    std::unique_ptr<Reader> open(const QString& path) const override
    {
        bool first = false;
        {
            const QMutexLocker lock(&m_mutex);
            first = m_opened.isEmpty();
            m_opened << QFileInfo(path).completeBaseName();
        }
        if (first)
            m_gate.acquire();
        return m_real.open(path);
    }
    QStringList opened() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_opened;
    }
    void release() { m_gate.release(); }

private:
    platform::RealFileReadView m_real;
    mutable QMutex m_mutex;
    mutable QStringList m_opened;
    mutable QSemaphore m_gate;
};

using GatedFileSystem = testing_support::FileSystemReadingThrough<GatedView>;

} // namespace

TEST_F(TileLoaderTest, TheNewestWishIsServedAndWhatFellOutOfItIsAbandoned)
{
    for (const char* name : {"a", "b", "c", "d", "e"})
        put(QString::fromLatin1(name) + ".jpeg",
            imaging_test::encodeJpeg(imaging_test::detailedPicture(320, 240)));
    GatedFileSystem fs;
    TileLoader loader(fs, nullptr, 128, 400, 1);
    loader.want({owner("a"), owner("b"), owner("c"), owner("d")});
    for (int i = 0; i < 2000 && fs.view.opened().isEmpty(); ++i)
        QThread::msleep(1);
    ASSERT_EQ(fs.view.opened(), QStringList{"a"});
    // The view scrolled on while a was being opened.
    loader.want({owner("e"), owner("d")});
    fs.view.release();
    ASSERT_TRUE(loader.waitForIdle(20000));
    EXPECT_EQ(fs.view.opened(), QStringList({"a", "e", "d"}));
    EXPECT_EQ(loader.stats().abandoned, 1);
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(loader.tile(owner(name)).isNull()) << name;
    for (const char* name : {"d", "e"})
        EXPECT_FALSE(loader.tile(owner(name)).isNull()) << name;

    // Wanted again, the abandoned one is read again.
    loader.want({owner("a")});
    ASSERT_TRUE(loader.waitForIdle(20000));
    EXPECT_FALSE(loader.tile(owner("a")).isNull());
}

TEST_F(TileLoaderTest, ForgetReadsANewCaptureAndMemoryStaysWithinTheCapacity)
{
    QStringList owners;
    for (int i = 0; i < 12; ++i) {
        put(QStringLiteral("w%1.jpg").arg(i), jpegOf(qRgb(255, 0, 0)));
        owners << owner(QStringLiteral("w%1").arg(i));
    }
    // Room for the bytes of eight tiles of 64 x 64.
    TileLoader loader(m_fs, nullptr, 64, 8);
    for (int i = 0; i + 4 <= owners.size(); i += 4) {
        load(loader, owners.mid(i, 4));
        EXPECT_LE(loader.keptBytes(), loader.budget());
    }
    EXPECT_LT(loader.kept(), owners.size()) << "the oldest wishes were dropped";
    for (const QString& w : owners.mid(8))
        EXPECT_FALSE(loader.tile(w).isNull()) << "the latest wish is kept";

    put("w11.jpg", jpegOf(qRgb(0, 0, 255)));
    load(loader, {owners[11]});
    EXPECT_GT(qRed(loader.tile(owners[11]).pixel(5, 5)), 200) << "kept until forgotten";
    loader.forget(owners[11]);
    EXPECT_GT(qRed(loader.tile(owners[11]).pixel(5, 5)), 200)
        << "the old tile shows until the new one is ready, not a placeholder";
    EXPECT_EQ(load(loader, {owners[11]}), QStringList{owners[11]});
    EXPECT_GT(qBlue(loader.tile(owners[11]).pixel(5, 5)), 200);

    loader.clear();
    EXPECT_EQ(loader.kept(), 0);
}

TEST_F(TileLoaderTest, TheThumbnailStoreServesTheNextStartUntilAPictureChanges)
{
    QStringList owners;
    for (int i = 0; i < 3; ++i) {
        put(QStringLiteral("w%1.jpeg").arg(i),
            imaging_test::encodeJpeg(imaging_test::detailedPicture(800, 600, std::uint32_t(i))));
        setMtime(path(QStringLiteral("w%1.jpeg").arg(i)), 1600000000);
        owners << owner(QStringLiteral("w%1").arg(i));
    }
    QTemporaryDir cache;
    const ThumbnailStore store(cache.path(), 96);
    QList<QImage> first;
    {
        TileLoader loader(m_fs, &store, 96);
        load(loader, owners);
        EXPECT_EQ(loader.stats().decodes, 3);
        for (const QString& w : owners)
            first << loader.tile(w);
    }
    {
        TileLoader loader(m_fs, &store, 96);
        load(loader, owners);
        EXPECT_EQ(loader.stats().decodes, 0);
        EXPECT_EQ(loader.stats().stored, 3);
        for (int i = 0; i < owners.size(); ++i)
            EXPECT_EQ(loader.tile(owners[i]), first[i]);
    }
    // Another picture under the same name and size, one second later: the entry is stale.
    put("w1.jpeg", jpegOf(qRgb(0, 0, 255), 800, 600));
    setMtime(path("w1.jpeg"), 1600000001);
    TileLoader loader(m_fs, &store, 96);
    load(loader, owners);
    EXPECT_EQ(loader.stats().decodes, 1);
    EXPECT_GT(qBlue(loader.tile(owners[1]).pixel(20, 20)), 200);
}

TEST_F(TileLoaderTest, SettleTakesInTheCachedTilesAtOnceButWaitsForNoDecode)
{
    QStringList cached;
    for (int i = 0; i < 6; ++i) {
        put(QStringLiteral("w%1.jpeg").arg(i), jpegOf(qRgb(40 * i, 200, 0)));
        cached << owner(QStringLiteral("w%1").arg(i));
    }
    QTemporaryDir cache;
    const ThumbnailStore store(cache.path(), 96);
    {
        TileLoader filler(m_fs, &store, 96);
        load(filler, cached);
    }

    // A new start over the filled cache: the tiles are in once settle returns, without a turn
    // of the event loop for the workers' hand-over.
    {
        TileLoader loader(m_fs, &store, 96, 400, 2);
        loader.want(cached);
        loader.settle(cached, 30000);
        for (const QString& w : cached)
            EXPECT_FALSE(loader.tile(w).isNull()) << w.toStdString();
        EXPECT_EQ(loader.stats().decodes, 0);
    }

    // Pictures the cache does not hold yet, shown before a cached one: settle returns once the
    // first decode begins, not after the decodes, and the cached tile behind them comes later.
    QStringList wish;
    for (int i = 0; i < 4; ++i) {
        put(QStringLiteral("c%1.jpeg").arg(i),
            imaging_test::encodeJpeg(
                imaging_test::detailedPicture(2000, 1500, std::uint32_t(10 + i))));
        wish << owner(QStringLiteral("c%1").arg(i));
    }
    wish << cached.first();
    TileLoader loader(m_fs, &store, 96, 400, 1);
    QElapsedTimer settling;
    settling.start();
    loader.want(wish);
    loader.settle(wish, 30000);
    EXPECT_LT(settling.elapsed(), 20000);
    EXPECT_TRUE(loader.tile(cached.first()).isNull()) << "waited for the decodes before it";
    EXPECT_TRUE(loader.waitForIdle(30000));
    EXPECT_FALSE(loader.tile(cached.first()).isNull());
    EXPECT_EQ(loader.stats().decodes, 4);
}

TEST_F(TileLoaderTest, TilesThatComeTogetherAreEachDeliveredOnce)
{
    // Many tiles finishing at once on several threads are taken in together: none may be left
    // waiting for a call that never comes, and none announced twice.
    QStringList owners;
    for (int i = 0; i < 60; ++i) {
        put(QStringLiteral("w%1.jpg").arg(i), jpegOf(qRgb(4 * i, 0, 255 - 4 * i), 16, 12));
        owners << owner(QStringLiteral("w%1").arg(i));
    }
    TileLoader loader(m_fs, nullptr, 128, 400, 4);
    QStringList changed;
    QObject::connect(&loader, &gallerio::TileSource::tileChanged,
                     [&](const QString& ownerPath) { changed << ownerPath; });
    loader.want(owners);
    // Only the events that are already posted: whatever came must have asked for its taking.
    QThread::msleep(200);
    ASSERT_TRUE(loader.waitForIdle(20000));
    changed.sort();
    QStringList expected = owners;
    expected.sort();
    EXPECT_EQ(changed, expected);
    for (int i = 0; i < owners.size(); ++i)
        EXPECT_NEAR(qRed(loader.tile(owners[i]).pixel(8, 6)), 4 * i, 6) << i;
}
