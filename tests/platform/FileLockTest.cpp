// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileLock;
using testing_support::readBytes;
using testing_support::writeBytes;

namespace
{

void age(const QString& path, time_t seconds)
{
    const timespec when[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, AT_SYMLINK_NOFOLLOW);
}

// What another machine left beside the memo.
enum class Left { Nothing, LockOf2sAgo, LockOf10sAgo, LockFileOf10sAgo, LockWithoutOwnerOf10sAgo };

struct LockCase {
    const char* name;
    Left left;
    bool held;
    bool waits; // for the whole wait
};

class Locking : public ::testing::TestWithParam<LockCase>
{
protected:
    QTemporaryDir tmp;
};

} // namespace

// A lock is held for milliseconds: whatever machine left one older than a few seconds (killed
// in the middle of a save), it is taken at once; a younger one is waited for.
TEST_P(Locking, AStaleLockOfAnyMachineIsTakenAndALiveOneWaitedFor)
{
    const LockCase c = GetParam();
    const QString memo = tmp.path() + "/abc.txt";
    const QString lock = tmp.path() + '/' + QFile::decodeName(FileLock::lockName("abc.txt", "v1"));
    switch (c.left) {
    case Left::Nothing:
        break;
    case Left::LockOf2sAgo:
    case Left::LockOf10sAgo:
        QDir().mkdir(lock);
        writeBytes(lock + "/owner", "0123456789ab pc-7 4242 1f2e3d\n");
        age(lock + "/owner", c.left == Left::LockOf2sAgo ? 2 : 10);
        break;
    case Left::LockFileOf10sAgo:
        writeBytes(lock, "4242 0123456789ab\n");
        age(lock, 10);
        break;
    case Left::LockWithoutOwnerOf10sAgo:
        QDir().mkdir(lock);
        age(lock, 10);
        break;
    }
    QElapsedTimer waited;
    waited.start();
    {
        const FileLock taken(memo, "v1", {}, 600);
        EXPECT_EQ(taken.held(), c.held);
        EXPECT_EQ(taken.stillHeld(), c.held);
        if (c.waits)
            EXPECT_GE(waited.elapsed(), 600);
        else
            EXPECT_LT(waited.elapsed(), 500);
    }
    // A lock taken is let go; one waited for stays its owner's.
    QStringList left =
        QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, c.held ? QStringList{} : QStringList{QFileInfo(lock).fileName()});
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, Locking,
    ::testing::Values(LockCase{"Nothing", Left::Nothing, true, false},
                      LockCase{"LiveLock", Left::LockOf2sAgo, false, true},
                      LockCase{"KilledSaversLock", Left::LockOf10sAgo, true, false},
                      LockCase{"OlderRunsLockFile", Left::LockFileOf10sAgo, true, false},
                      LockCase{"LockWithoutOwner", Left::LockWithoutOwnerOf10sAgo, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A machine that was stopped for seconds may find its lock taken over: it must know before it
// replaces anything, and must not remove the new owner's lock.
TEST(FileLock, ALockTakenOverIsNoLongerHeldAndStaysItsNewOwners)
{
    QTemporaryDir tmp;
    const QString memo = tmp.path() + "/abc.txt";
    const QString lock = tmp.path() + '/' + QFile::decodeName(FileLock::lockName("abc.txt", "v1"));
    {
        const FileLock mine(memo, "v1");
        ASSERT_TRUE(mine.held());
        writeBytes(lock + "/owner", "0123456789ab pc-7 4242 1f2e3d\n");
        EXPECT_FALSE(mine.stillHeld());
    }
    EXPECT_EQ(readBytes(lock + "/owner"), "0123456789ab pc-7 4242 1f2e3d\n");
}

// A folder that takes no new file gives no lock, at once.
TEST(FileLock, AFolderThatTakesNothingGivesNoLockWithoutWaiting)
{
    QElapsedTimer waited;
    waited.start();
    const FileLock none("/proc/no-such-folder/abc.txt", "v1");
    EXPECT_FALSE(none.held());
    EXPECT_LT(waited.elapsed(), 500);
}

// A lock is on one version of the file: once its owner has saved another, the wait ends at once
// (the caller reads the new version and locks that), and another version's lock is free.
TEST(FileLock, TheWaitEndsWhenTheFileMovesOnAndEachVersionHasItsOwnLock)
{
    QTemporaryDir tmp;
    const QString memo = tmp.path() + "/abc.txt";
    const FileLock first(memo, "v1");
    ASSERT_TRUE(first.held());
    QElapsedTimer waited;
    waited.start();
    int asked = 0;
    const FileLock second(memo, "v1", [&] { return ++asked >= 5; });
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(second.moved());
    EXPECT_LT(waited.elapsed(), 1000);
    const FileLock third(memo, "v2");
    EXPECT_TRUE(third.held());
    EXPECT_NE(FileLock::lockName("abc.txt", "v1"), FileLock::lockName("abc.txt", "v2"));
}

// A save killed while it held its lock leaves it beside the memo: the next sweep of the folder
// (any PC's start) removes it once a minute old; a younger one may be held.
TEST(FileLock, ASweepRemovesLocksOfKilledSavesOnly)
{
    QTemporaryDir tmp;
    const QString old = tmp.path() + '/' + QFile::decodeName(FileLock::lockName("a.txt", "v1"));
    const QString young = tmp.path() + '/' + QFile::decodeName(FileLock::lockName("b.txt", "v1"));
    const QString olderRuns = tmp.path() + '/' + QFile::decodeName(FileLock::lockName("c.txt", ""));
    for (const QString& lock : {old, young}) {
        QDir().mkdir(lock);
        writeBytes(lock + "/owner", "0123456789ab pc-7 4242 1f2e3d\n");
    }
    writeBytes(olderRuns, "4242 0123456789ab\n");
    writeBytes(tmp.path() + "/.gallerio-lock-notes.txt", "a pupil's");
    age(old, 120);
    age(olderRuns, 120);
    platform::FileSystem files;
    files.removeLeftovers(tmp.path());
    QStringList left =
        QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    EXPECT_EQ(left, (QStringList{".gallerio-lock-notes.txt", QFileInfo(young).fileName()}));
}
