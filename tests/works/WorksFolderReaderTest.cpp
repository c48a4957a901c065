// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/WorksFolderReader.h"
#include "platform/FileError.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace gallerio;
using testing_support::writeBytes;

namespace
{

// Checks which names WorksFolderReader lists from a folder, in what order, and when it reads and
// notifies. Files are made in tmp, a fresh folder for each test, and the names the reader gives
// are compared with the expected list. applyFilePath reads when the folder differs from the one
// shown, while update reads the shown folder again. A reading that fails must leave the earlier
// names in place.
class WorksFolderReaderTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    platform::FileSystem fs;
    // The destructor body restores this before the members are destroyed, so the process is not
    // left inside tmp when QTemporaryDir deletes it.
    QString savedCurrent = QDir::currentPath();
    ~WorksFolderReaderTest() override { QDir::setCurrent(savedCurrent); }
    QString path(const QString& rel) const { return tmp.path() + '/' + rel; }
    void touch(const QString& rel) { writeBytes(path(rel), "w"); }
};

TEST_F(WorksFolderReaderTest, ListsWorkFilesOnlyInCaseBlindOrder)
{
    // c.MWX has its suffix in capitals, d.mwa differs by one letter, .h.mwx is hidden, and
    // x.mwx.bak has the suffix only in the middle.
    for (const char* name : {"b.mwx", "c.MWX", "A.mwx", "_old.mwx", "d.mwa", "e.txt", ".h.mwx",
                             "b.txt", "b.jpeg", "x.mwx.bak"})
        touch(QString::fromUtf8(name));
    QDir().mkpath(path("f.mwx"));

    WorksFolderReader reader(fs);
    reader.applyFilePath(tmp.path());

    // The low line (0x5F) lies between the capitals and the small letters. It comes first because
    // A is compared as a (0x61); compared as a capital (0x41), A would precede it.
    EXPECT_EQ(reader.names(), QStringList({"_old.mwx", "A.mwx", "b.mwx", "c.MWX"}));
    EXPECT_EQ(worksListItems(reader.names()), QStringList({"A.mwx", "b.mwx", "c.MWX"}));
    EXPECT_EQ(reader.folder(), tmp.path());
}

TEST_F(WorksFolderReaderTest, OnlyTheAsciiLowLineHidesAWork)
{
    // The second name starts with the full-width low line U+FF3F and the third has its low line at
    // the end of the stem, so neither is hidden.
    const QStringList names{QStringLiteral("_a.mwx"), QStringLiteral("＿b.mwx"),
                            QStringLiteral("c_.mwx")};
    EXPECT_EQ(worksListItems(names), QStringList({QStringLiteral("＿b.mwx"), "c_.mwx"}));
}

TEST_F(WorksFolderReaderTest, LinksToFilesAreListedOtherLinksAreNot)
{
    touch("real.mwx");
    QDir().mkpath(path("dir"));
    QFile::link(path("real.mwx"), path("link.mwx"));
    // This link and the next are named like works, so what they lead to decides: a folder here,
    // nothing at all there.
    QFile::link(path("dir"), path("dirlink.mwx"));
    QFile::link(path("gone"), path("dangling.mwx"));

    EXPECT_EQ(WorksFolderReader::readWorkNames(fs, tmp.path()),
              QStringList({"link.mwx", "real.mwx"}));
}

TEST_F(WorksFolderReaderTest, OrderIsTheSameOnEveryMachine)
{
    // Letter case is ignored; an exact tie is broken by the names themselves, so that A and a
    // never swap between readings. Full-width letters fold like ASCII ones.
    for (const QString& name :
         {QStringLiteral("b.mwx"), QStringLiteral("a.mwx"), QStringLiteral("A.mwx"),
          QStringLiteral("Ｂ.mwx"), QStringLiteral("あ.mwx"), QStringLiteral("10.mwx"),
          QStringLiteral("9.mwx")})
        touch(name);
    // Digits compare as characters, not numbers, so 10 precedes 9. あ (U+3042) precedes the
    // full-width B, which is U+FF22, or U+FF42 when folded.
    EXPECT_EQ(WorksFolderReader::readWorkNames(fs, tmp.path()),
              QStringList({"10.mwx", "9.mwx", "A.mwx", "a.mwx", "b.mwx", QStringLiteral("あ.mwx"),
                           QStringLiteral("Ｂ.mwx")}));
    EXPECT_TRUE(workNameLess("a.mwx", "B.mwx"));
    EXPECT_FALSE(workNameLess("B.mwx", "a.mwx"));
}

TEST_F(WorksFolderReaderTest, AwkwardNamesAreListedAndBadBytesDoNotBreakTheListing)
{
    const QStringList awkward{QStringLiteral("a b.mwx"), QStringLiteral("\"q\".mwx"),
                              QStringLiteral("[1].mwx"), QStringLiteral("-rf.mwx"),
                              QStringLiteral("かめ🐢.mwx")};
    for (const QString& name : awkward)
        touch(name);
    // A name that is not UTF-8 (written by an old tool in Shift_JIS).
    const QByteArray bad = QFile::encodeName(tmp.path()) + "/\x93\xfa\x96\x7b.mwx";
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const QStringList names = WorksFolderReader::readWorkNames(fs, tmp.path());
    // The equal count shows that the undecodable name is left out, not listed in a garbled form.
    EXPECT_EQ(names.size(), awkward.size());
    for (const QString& name : awkward)
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    ::unlink(bad.constData()); // QTemporaryDir cannot name it
}

TEST_F(WorksFolderReaderTest, ReadsOnlyWhenTheFolderChangesAndNotifiesOncePerReading)
{
    QTemporaryDir other;
    touch("a.mwx");
    writeBytes(other.path() + "/z.mwx", "w");
    WorksFolderReader reader(fs);
    QSignalSpy spy(&reader, &WorksFolderReader::changed);

    reader.applyFilePath(tmp.path());
    EXPECT_EQ(spy.count(), 1);

    touch("b.mwx");
    // On a case-sensitive disk this path normally does not exist, so an attempt to read it would
    // throw; the comparison with the shown folder has to come first.
    reader.applyFilePath(tmp.path().toUpper()); // the same folder on a case-blind disk
    reader.applyFilePath(tmp.path());
    EXPECT_EQ(spy.count(), 1) << "the folder shown is not read again";
    EXPECT_EQ(reader.names(), QStringList({"a.mwx"}));

    reader.update();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(reader.names(), QStringList({"a.mwx", "b.mwx"}));

    reader.applyFilePath(other.path());
    EXPECT_EQ(spy.count(), 3);
    EXPECT_EQ(reader.names(), QStringList({"z.mwx"}));
}

TEST_F(WorksFolderReaderTest, ListsThroughTheFileSystemService)
{
    touch("a.mwx");
    testing_support::FakeFileSystem fake;
    WorksFolderReader reader(fake);
    reader.applyFilePath(tmp.path());
    EXPECT_EQ(fake.listings, QStringList({tmp.path()}));
    EXPECT_EQ(reader.names(), QStringList({"a.mwx"}));

    fake.listFailures.insert(tmp.path());
    EXPECT_THROW(reader.update(), platform::FileError);
    EXPECT_EQ(reader.names(), QStringList({"a.mwx"})) << "a failed reading changes nothing";
}

TEST_F(WorksFolderReaderTest, AFolderRemovedAfterStartUpIsAFileErrorAndChangesNothing)
{
    touch("a.mwx");
    WorksFolderReader reader(fs);
    reader.applyFilePath(tmp.path());
    // The spy is made after the first reading, so a count of zero below means that the failed one
    // sent no notification.
    QSignalSpy spy(&reader, &WorksFolderReader::changed);

    const QString gone = path("removed");
    try {
        reader.applyFilePath(gone);
        FAIL() << "no error";
    } catch (const platform::FileError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("removed"))) << e.what();
    }
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(reader.folder(), tmp.path());
    EXPECT_EQ(reader.names(), QStringList({"a.mwx"}));

    // The folder shown itself removed: the re-read fails the same way.
    QDir(tmp.path()).removeRecursively();
    EXPECT_THROW(reader.update(), platform::FileError);
}

TEST_F(WorksFolderReaderTest, AnEmptyFolderGivesAnEmptyListWithOneNotification)
{
    WorksFolderReader reader(fs);
    QSignalSpy spy(&reader, &WorksFolderReader::changed);
    // The list is empty before and after, yet the signal is still due: it marks a reading, not a
    // difference in the names.
    reader.applyFilePath(tmp.path());
    EXPECT_TRUE(reader.names().isEmpty());
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
