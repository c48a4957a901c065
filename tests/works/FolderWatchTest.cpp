// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/FolderWatch.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace gallerio;
using testing_support::writeBytes;

namespace
{

// Exercises a folder watcher against real temporary directories: each test points it at a folder,
// changes files on disk, and counts or awaits its change signal through a spy. Waits are multiples
// of the quiet time, so the tests depend on a running event loop and real timing.
constexpr int kQuietMs = 250;

class FolderWatchTest : public ::testing::Test
{
protected:
    QTemporaryDir a;
    QTemporaryDir b;
    FolderWatch watch{kQuietMs, 2000};
    // Declared after the watcher because it connects to it on construction; members are destroyed
    // in reverse order, so the spy goes first.
    QSignalSpy spy{&watch, &FolderWatch::changed};
};

TEST_F(FolderWatchTest, ABurstOfChangesIsOneChange)
{
    watch.watch(a.path());
    EXPECT_TRUE(watch.reliable());
    for (int i = 0; i < 20; ++i)
        writeBytes(a.path() + QStringLiteral("/w%1.mwx").arg(i), "MWX");
    ASSERT_TRUE(spy.wait(3000));
    // Four quiet periods, 1000 ms, give a wrongly split burst time to emit a second signal before
    // the count is checked.
    QTest::qWait(4 * kQuietMs);
    EXPECT_EQ(spy.count(), 1);

    QFile::remove(a.path() + "/w3.mwx");
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(FolderWatchTest, ALongCopyIsReportedWhileItLasts)
{
    FolderWatch slow(200, 400);
    QSignalSpy slowSpy(&slow, &FolderWatch::changed);
    slow.watch(a.path());
    QElapsedTimer clock;
    clock.start();
    // A change every 50 ms never leaves the folder quiet for 200 ms.
    for (int i = 0; clock.elapsed() < 1000; ++i) {
        writeBytes(a.path() + QStringLiteral("/c%1.wav").arg(i), "RIFF");
        QTest::qWait(50);
    }
    // Writing lasts about 1000 ms, well past the 400 ms limit, so a signal must come before the
    // folder falls quiet.
    EXPECT_GE(slowSpy.count(), 1);
}

TEST_F(FolderWatchTest, OnlyTheFolderShownIsWatched)
{
    watch.watch(a.path());
    watch.watch(b.path());
    EXPECT_EQ(watch.folder(), b.path());
    writeBytes(a.path() + "/x.mwx", "MWX");
    // Here the timeout is the expected result: a write to the earlier folder must raise nothing
    // for 1000 ms.
    EXPECT_FALSE(spy.wait(4 * kQuietMs));
    writeBytes(b.path() + "/y.mwx", "MWX");
    EXPECT_TRUE(spy.wait(3000));
}

TEST_F(FolderWatchTest, AFolderThatCannotBeWatchedAsksForReadingOnActivation)
{
    watch.watch(a.path() + "/missing");
    EXPECT_FALSE(watch.reliable());
    watch.watch(QString());
    EXPECT_FALSE(watch.reliable());
    EXPECT_FALSE(FolderWatch::onNetworkFileSystem(a.path()));
}

TEST_F(FolderWatchTest, AFolderRemovedIsNoLongerReliableUntilWatchedAgain)
{
    const QString folder = a.path() + "/works";
    QDir().mkpath(folder);
    watch.watch(folder);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_FALSE(watch.reliable());
    QDir().mkpath(folder);
    // The path is unchanged, yet this call must set up watching afresh for the recreated
    // directory.
    watch.watch(folder);
    EXPECT_TRUE(watch.reliable());
    spy.clear();
    writeBytes(folder + "/new.mwx", "MWX");
    EXPECT_TRUE(spy.wait(3000));
}

} // namespace
