// SPDX-License-Identifier: GPL-3.0-or-later
// The looks at a folder on a file server, taken on a local folder that the test calls a network
// one: what another PC changes is told, and nothing else is.
#include "launcher/works/SharedFolderPoll.h"
#include "platform/FileSystem.h"
#include "tests/support/Fakes.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using gallerio::SharedFolderPoll;
using testing_support::writeBytes;

namespace
{

constexpr int kIntervalMs = 40;

class SharedFolderPollTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return folder.filePath(name); }

    // Looks taken for a while; the changes told meanwhile.
    int changesWithin(int ms)
    {
        const qsizetype before = spy.count();
        QTest::qWait(ms);
        return int(spy.count() - before);
    }

    QTemporaryDir folder;
    platform::FileSystem files;
    QString memo;
    bool network = true;
    SharedFolderPoll poll{files, [this] { return memo; },
                          [this](const QString&) { return network; }, kIntervalMs};
    QSignalSpy spy{&poll, &SharedFolderPoll::changed};
};

TEST_F(SharedFolderPollTest, ToldOfWhatAnotherPcChangedAndOfNothingElse)
{
    writeBytes(path("a.mwx"), "MWX");
    writeBytes(path("a.txt"), "memo");
    memo = path("a.txt");
    poll.setShown(true);
    poll.follow(folder.path());
    ASSERT_TRUE(poll.polling());
    // The first look is told: the window compares it with what it shows.
    ASSERT_TRUE(spy.wait(1000));
    EXPECT_EQ(changesWithin(8 * kIntervalMs), 0) << "no change, nothing told";

    struct Change {
        const char* what;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"a new work", [&] { writeBytes(path("b.mwx"), "MWX"); }},
        {"a work removed", [&] { QFile::remove(path("a.mwx")); }},
        {"the memo shown rewritten", [&] { writeBytes(path("a.txt"), "memo, longer now"); }},
        {"the memo shown removed", [&] { QFile::remove(path("a.txt")); }},
        {"a new day memo", [&] { writeBytes(path("2026_12_19.txt"), "day"); }},
    };
    for (const Change& c : changes) {
        c.make();
        EXPECT_TRUE(spy.wait(1000)) << c.what;
        EXPECT_EQ(changesWithin(6 * kIntervalMs), 0) << c.what << " is told once";
    }
    // A memo that is not the one shown is not looked at.
    writeBytes(path("other.txt"), "x");
    ASSERT_TRUE(spy.wait(1000));
    writeBytes(path("other.txt"), "changed");
    EXPECT_EQ(changesWithin(6 * kIntervalMs), 0);
}

// Looks are taken only of a folder on a network file system, and only while the window is shown.
TEST_F(SharedFolderPollTest, LooksOnlyAtASharedFolderWhileTheWindowIsShown)
{
    struct Case {
        const char* name;
        bool network;
        bool shown;
        bool polling;
    };
    for (const Case& c :
         {Case{"local, shown", false, true, false}, Case{"network, hidden", true, false, false},
          Case{"network, shown", true, true, true}}) {
        SCOPED_TRACE(c.name);
        network = c.network;
        poll.follow(QString());
        poll.setShown(c.shown);
        poll.follow(folder.path());
        EXPECT_EQ(poll.polling(), c.polling);
        const int told = changesWithin(4 * kIntervalMs);
        writeBytes(path(QStringLiteral("%1.mwx").arg(c.name)), "MWX");
        EXPECT_EQ(told + changesWithin(6 * kIntervalMs) > 0, c.polling);
    }
    // Minimised: no more looks.
    poll.setShown(false);
    EXPECT_FALSE(poll.polling());
    writeBytes(path("late.mwx"), "MWX");
    EXPECT_EQ(changesWithin(6 * kIntervalMs), 0);
}

} // namespace
