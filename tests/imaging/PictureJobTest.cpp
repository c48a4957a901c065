// SPDX-License-Identifier: GPL-3.0-or-later
// The picture pipeline's parts: the cache bounded in bytes and keyed by file version, the jobs'
// one hand-back on the window's thread, the queue's turns, and cancelling that hands back nothing.
#include "launcher/imaging/PictureJob.h"
#include "launcher/imaging/PictureCache.h"
#include "launcher/imaging/PreviewCache.h"
#include "launcher/imaging/PreviewLoader.h"
#include "launcher/imaging/TileLoader.h"

#include "platform/FileReadView.h"
#include "platform/FileStamp.h"
#include "platform/FileSystem.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/TestJpeg.h"
#include "tests/support/Fakes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <memory>
#include <mutex>
#include <vector>

using gallerio::CancelToken;
using gallerio::DecodedPicture;
using gallerio::PictureCache;
using gallerio::PictureJob;
using gallerio::PictureQueue;

namespace
{

QImage sized(int w, int h)
{
    return imaging_test::plain(qRgb(10, 20, 30), w, h);
}

// Runs the window's thread's events until done holds or msecs pass.
bool runUntil(const std::function<bool()>& done, int msecs = 20000)
{
    const QDeadlineTimer deadline(msecs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

} // namespace

// The bound is in bytes: what fits stays, the least recently used goes first, and one picture
// above the whole budget is never kept.
TEST(PictureCache, KeepsWithinItsBytesTheMostRecentlyUsed)
{
    const qint64 small = PictureCache::costOf(sized(10, 10));
    const qint64 big = PictureCache::costOf(sized(100, 100));
    const struct Case {
        const char* what;
        qint64 budget;
        std::vector<std::pair<QString, QImage>> stored;
        QStringList used; // looked up after storing, in this order
        QString added;    // then stored
        QImage addedImage;
        QStringList kept;
        QStringList dropped;
    } cases[] = {
        {"all fit",
         3 * small,
         {{"a", sized(10, 10)}, {"b", sized(10, 10)}},
         {},
         "c",
         sized(10, 10),
         {"a", "b", "c"},
         {}},
        {"the oldest goes",
         2 * small,
         {{"a", sized(10, 10)}, {"b", sized(10, 10)}},
         {},
         "c",
         sized(10, 10),
         {"b", "c"},
         {"a"}},
        {"a look keeps it",
         2 * small,
         {{"a", sized(10, 10)}, {"b", sized(10, 10)}},
         {"a"},
         "c",
         sized(10, 10),
         {"a", "c"},
         {"b"}},
        {"one big picture pushes out many small ones",
         big + small,
         {{"a", sized(10, 10)}, {"b", sized(10, 10)}, {"c", sized(10, 10)}},
         {},
         "d",
         sized(100, 100),
         {"c", "d"},
         {"a", "b"}},
        {"a picture above the budget is not kept",
         big - 1,
         {{"a", sized(10, 10)}},
         {},
         "d",
         sized(100, 100),
         {"a"},
         {"d"}},
        {"no picture is kept too, and costs little",
         2 * small,
         {{"a", sized(10, 10)}},
         {},
         "none",
         QImage(),
         {"a", "none"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureCache cache(c.budget);
        for (const auto& [key, image] : c.stored)
            cache.store(key, image);
        for (const QString& key : c.used)
            EXPECT_TRUE(cache.find(key).has_value());
        cache.store(c.added, c.addedImage);
        EXPECT_LE(cache.bytes(), cache.budget());
        for (const QString& key : c.kept)
            EXPECT_TRUE(cache.find(key).has_value()) << key.toStdString();
        for (const QString& key : c.dropped)
            EXPECT_FALSE(cache.find(key).has_value()) << key.toStdString();
    }
}

// The key is the file's version: a file rewritten or replaced under the same name is a miss.
TEST(PictureCache, AFileReplacedOrRewrittenIsAMiss)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/sea.jpeg";
    const auto key = [&] { return platform::stampOf(path).key(path); };
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"rewritten in place, longer", [&] { imaging_test::writeBytes(path, "longer bytes"); }},
        {"replaced by a rename",
         [&] {
             imaging_test::writeBytes(path + ".new", "x");
             ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(),
                                QFile::encodeName(path).constData()),
                       0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        imaging_test::writeBytes(path, "bytes");
        PictureCache cache(1 << 20);
        cache.store(key(), sized(10, 10));
        ASSERT_TRUE(cache.find(key()).has_value());
        QThread::msleep(10); // a later time, where the file system keeps only milliseconds
        c.change();
        EXPECT_FALSE(cache.find(key()).has_value());
    }
}

// Results come back on the receiver's thread, each once, however many a job reports; and never
// to a receiver that is gone.
TEST(PictureJob, ResultsComeBackOnceOnTheReceiversThread)
{
    constexpr int kJobs = 8;
    constexpr int kResults = 5;
    QObject receiver;
    std::vector<PictureJob> jobs;
    std::vector<int> taken(kJobs * kResults, 0);
    int calls = 0;
    bool elsewhere = false;
    for (int j = 0; j < kJobs; ++j) {
        jobs.push_back(PictureJob::start([j](PictureJob::Context& job) {
            for (int r = 0; r < kResults; ++r)
                job.report(DecodedPicture{{}, {}, sized(4, 4), {}, j * kResults + r});
        }));
        PictureJob::whenReady(jobs.back(), &receiver, [&, job = jobs.back()]() mutable {
            ++calls;
            elsewhere = elsewhere || QThread::currentThread() != receiver.thread();
            for (const DecodedPicture& p : job.take())
                ++taken[std::size_t(p.index)];
        });
    }
    ASSERT_TRUE(runUntil([&] {
        return std::all_of(jobs.begin(), jobs.end(),
                           [](const PictureJob& j) { return j.isFinished(); });
    }));
    runUntil([] { return false; }, 50); // the hand-backs already on their way
    EXPECT_FALSE(elsewhere);
    EXPECT_GE(calls, kJobs);
    EXPECT_EQ(std::count(taken.begin(), taken.end(), 1), kJobs * kResults) << "each once";

    // A receiver gone before its job ends hears nothing.
    QSemaphore gate;
    bool heard = false;
    {
        QObject gone;
        const PictureJob job = PictureJob::start([&](PictureJob::Context&) { gate.acquire(); });
        PictureJob::whenReady(job, &gone, [&] { heard = true; });
        gate.release();
        job.waitForFinished();
    }
    runUntil([] { return false; }, 50);
    EXPECT_FALSE(heard);
}

// A queue runs at most its limit at once, and what waits starts in the latest order given;
// jobs left out of it never run.
TEST(PictureQueue, TakesTurnsInTheLatestOrder)
{
    const struct {
        int limit;
        QStringList holding; // the jobs that take the turns and wait at the gate
        QStringList after;   // what then runs, in this order (sorted where turns overlap)
        bool ordered;
    } cases[] = {
        {1, {"a"}, {"f", "d"}, true},
        {2, {"a", "b"}, {"d", "f"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        QSemaphore gate;
        std::mutex mutex;
        QStringList ran;
        int running = 0;
        int most = 0;
        QList<PictureJob> jobs;
        PictureQueue queue(c.limit);
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
            const QString n = QString::fromLatin1(name);
            jobs << queue.add([&, n](PictureJob::Context&) {
                {
                    const std::lock_guard lock(mutex);
                    ran << n;
                    most = std::max(most, ++running);
                }
                if (c.holding.contains(n))
                    gate.acquire();
                const std::lock_guard lock(mutex);
                --running;
            });
        }
        ASSERT_TRUE(runUntil([&] {
            const std::lock_guard lock(mutex);
            return running == c.limit;
        }));
        // Of the jobs that wait, f then d are wanted; the rest are dropped.
        queue.reorder({jobs[5], jobs[3]});
        for (const int dropped : {2, 4})
            EXPECT_TRUE(jobs[dropped].isFinished() && jobs[dropped].isCancelled());
        gate.release(c.limit);
        EXPECT_TRUE(jobs[3].waitForFinished(20000));
        EXPECT_TRUE(jobs[5].waitForFinished(20000));
        const std::lock_guard lock(mutex);
        EXPECT_EQ(most, c.limit);
        QStringList first = ran.mid(0, c.limit);
        QStringList after = ran.mid(c.limit);
        if (!c.ordered) {
            first.sort();
            after.sort();
        }
        EXPECT_EQ(first, c.holding);
        EXPECT_EQ(after, c.after);
    }
}

namespace
{

// Holds every open until released, so that a test can change the subject while a job reads.
class HeldView : public platform::FileReadView
{
public:
    std::optional<platform::FileStamp> stamp(const QString& path) const override
    {
        return m_real.stamp(path);
    }
    std::unique_ptr<Reader> open(const QString& path) const override
    {
        if (QThread::currentThread() != qApp->thread()) {
            m_reached.release();
            m_gate.acquire();
            m_gate.release();
        }
        return m_real.open(path);
    }
    void waitUntilReached() const { m_reached.acquire(); }
    void release() { m_gate.release(); }

private:
    platform::RealFileReadView m_real;
    mutable QSemaphore m_gate;
    mutable QSemaphore m_reached;
};

using HeldFileSystem = testing_support::FileSystemReadingThrough<HeldView>;

} // namespace

// A change of subject while a job reads: the job is cancelled, and whatever it then finishes is
// never handed back, so neither the cache nor the view takes in a picture of the subject left.
TEST(CancelOnSubjectChange, NothingStaleIsHandedBack)
{
    QTemporaryDir dir;
    const auto at = [&](const QString& name) { return dir.path() + '/' + name; };
    QDir().mkpath(at("other"));
    for (const char* name : {"a.jpeg", "b.jpeg", "other/c.jpeg"})
        imaging_test::writeBytes(at(QString::fromLatin1(name)),
                                 imaging_test::encodeJpeg(sized(64, 48)));
    const struct {
        const char* what;
        std::function<void(gallerio::PreviewCache&)> change;
    } previewCases[] = {
        {"the folder changes", [&](auto& cache) { cache.preview(at("other/c.mwx")); }},
        {"the cache is cleared", [](auto& cache) { cache.clear(); }},
        {"another neighbourhood is asked for", [&](auto& cache) { cache.prefetch({at("b.mwx")}); }},
    };
    for (const auto& c : previewCases) {
        SCOPED_TRACE(c.what);
        HeldFileSystem fs;
        gallerio::PreviewCache cache(fs);
        cache.prefetch({at("a.mwx")});
        fs.view.waitUntilReached();
        c.change(cache);
        fs.view.release();
        cache.waitForPrefetch(20000);
        runUntil([] { return false; }, 50);
        const int decodes = cache.stats().callerDecodes;
        cache.preview(at("a.mwx"));
        EXPECT_EQ(cache.stats().callerDecodes, decodes + 1) << "a's picture came back";
    }

    const struct {
        const char* what;
        std::function<void(gallerio::TileLoader&)> change;
    } tileCases[] = {
        {"the folder changes", [](auto& tiles) { tiles.clear(); }},
        {"the work is forgotten (a new capture)", [&](auto& tiles) { tiles.forget(at("a.mwx")); }},
        {"the view scrolls past it", [&](auto& tiles) { tiles.want({at("b.mwx")}); }},
    };
    for (const auto& c : tileCases) {
        SCOPED_TRACE(c.what);
        HeldFileSystem fs;
        gallerio::TileLoader tiles(fs, nullptr, 64, 100, 1);
        QStringList changed;
        QObject::connect(&tiles, &gallerio::TileSource::tileChanged,
                         [&](const QString& owner) { changed << owner; });
        tiles.want({at("a.mwx")});
        fs.view.waitUntilReached();
        c.change(tiles);
        fs.view.release();
        ASSERT_TRUE(tiles.waitForIdle(20000));
        runUntil([] { return false; }, 50);
        EXPECT_FALSE(changed.contains(at("a.mwx")));
        EXPECT_TRUE(tiles.tile(at("a.mwx")).isNull());
    }
}
