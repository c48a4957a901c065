// SPDX-License-Identifier: GPL-3.0-or-later
// The looks at a folder on a file server, taken on a local folder that the test calls a network
// one: what another PC changes is told, and nothing else is.
#include "launcher/works/SharedFolderPoll.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemKind.h"
#include "tests/support/Fakes.h"

#include <QDir>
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
                          [this](const QString&) {
                              platform::FileSystemKind kind;
                              kind.network = network;
                              return kind;
                          },
                          kIntervalMs};
    QSignalSpy spy{&poll, &SharedFolderPoll::changed};
};

// A client that keeps a folder's listing until it changes an entry there itself, as sshfs does
// (for 20 s; here for ever).
class KeptListings : public platform::FileSystem
{
public:
    using platform::FileSystem::listFiles;
    QStringList listFiles(const QString& folder, const QStringList& suffixes,
                          const ListOptions& options) const override
    {
        if (!kept.contains(folder))
            kept.insert(folder, platform::FileSystem::listFiles(folder, suffixes, options));
        return kept.value(folder);
    }
    bool renewListing(const QString& folder) override
    {
        if (refuseNewFiles || !platform::FileSystem::renewListing(folder))
            return false;
        renewed = true;
        kept.remove(folder);
        return true;
    }

    mutable QMap<QString, QStringList> kept;
    bool refuseNewFiles = false;
    bool renewed = false;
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

// On a client that keeps listings, a look that finds the same names has the client read the
// folder again, so that what another PC added or removed is seen at the next look (the first
// look included: the window has just listed the folder); nowhere else is anything written to the
// folder, and nothing is left in it.
TEST(KeptListingsPoll, EachLookSeesTheFolderAsItIsNowOnlyWhereTheClientKeepsListings)
{
    struct Case {
        const char* name;
        bool keepsListings;
        bool refuseNewFiles;
        bool seen;
    };
    for (const Case& c :
         {Case{"keeps listings", true, false, true}, Case{"keeps none (SMB)", false, false, false},
          Case{"keeps listings, folder takes no file", true, true, false}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        writeBytes(folder.filePath("a.mwx"), "MWX");
        KeptListings files;
        files.refuseNewFiles = c.refuseNewFiles;
        SharedFolderPoll poll{files, [] { return QString(); },
                              [&](const QString&) {
                                  platform::FileSystemKind kind;
                                  kind.network = true;
                                  kind.keepsListings = c.keepsListings;
                                  return kind;
                              },
                              kIntervalMs};
        QSignalSpy spy{&poll, &SharedFolderPoll::changed};
        const auto toldAtNextLook = [&] {
            const qsizetype before = spy.count();
            poll.look();
            return spy.count() > before;
        };
        // The window lists the folder, then another PC adds a work before the first look.
        files.listFiles(folder.path(), {});
        poll.follow(folder.path());
        writeBytes(folder.filePath("b.mwx"), "MWX");
        EXPECT_TRUE(toldAtNextLook()) << "the first look is told in any case";
        EXPECT_FALSE(toldAtNextLook()) << "the first look saw the new work already";

        writeBytes(folder.filePath("c.mwx"), "MWX");
        EXPECT_EQ(toldAtNextLook(), c.seen) << "a new work";
        EXPECT_FALSE(toldAtNextLook()) << "nothing changed since";
        QFile::remove(folder.filePath("a.mwx"));
        EXPECT_EQ(toldAtNextLook(), c.seen) << "a removed work";
        EXPECT_EQ(files.renewed, c.keepsListings && !c.refuseNewFiles);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"b.mwx", "c.mwx"}));
    }
}

} // namespace
