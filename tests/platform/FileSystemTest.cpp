#include "platform/FileSystem.h"
#include "platform/FileError.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using testing_support::readBytes;
using testing_support::writeBytes;

class FileSystemTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    FileSystem fs;
    QString path(const QString& rel) const { return tmp.path() + '/' + rel; }
};

TEST_F(FileSystemTest, ResolvesEveryComponentWithoutRegardToCase)
{
    writeBytes(path("MWEX/Graphics/Button/SEA.JPG"), "x");
    EXPECT_EQ(fs.resolve(path("mwex/graphics/button/sea.jpg")),
              path("MWEX/Graphics/Button/SEA.JPG"));
    // A missing last component keeps the name given, under the resolved folder.
    EXPECT_EQ(fs.resolve(path("mwex/GRAPHICS/index.txt")), path("MWEX/Graphics/index.txt"));
    EXPECT_TRUE(fs.fileExists(path("mwex/graphics/BUTTON/Sea.jpg")));
    EXPECT_TRUE(fs.dirExists(path("Mwex")));
    EXPECT_FALSE(fs.fileExists(path("Mwex")));
}

// Lookups of missing names are answered from a kept listing of the folder; whatever changes the
// folder afterwards must still be seen.
TEST_F(FileSystemTest, ChangesAfterALookupAreSeen)
{
    const auto ageFolder = [&](const QString& folder) {
        const timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), old, 0), 0);
    };
    QDir().mkpath(path("fresh"));
    EXPECT_FALSE(fs.fileExists(path("fresh/a.txt")));
    writeBytes(path("fresh/A.TXT"), "x"); // within the same tick of the folder's time stamp
    EXPECT_TRUE(fs.fileExists(path("fresh/a.txt")));

    QDir().mkpath(path("old"));
    writeBytes(path("old/C.txt"), "x");
    ageFolder(path("old"));
    EXPECT_FALSE(fs.fileExists(path("old/b.txt")));
    EXPECT_EQ(fs.resolve(path("old/c.txt")), path("old/C.txt"));
    writeBytes(path("old/B.TXT"), "x");
    ASSERT_TRUE(QFile::rename(path("old/C.txt"), path("old/D.txt")));
    EXPECT_EQ(fs.resolve(path("old/b.txt")), path("old/B.TXT"));
    EXPECT_EQ(fs.resolve(path("old/c.txt")), path("old/c.txt"));
    EXPECT_EQ(fs.resolve(path("old/d.TXT")), path("old/D.txt"));
}

TEST_F(FileSystemTest, ExactNameWinsOverOtherCase)
{
    writeBytes(path("a.txt"), "lower");
    writeBytes(path("A.txt"), "upper");
    EXPECT_EQ(fs.resolve(path("A.txt")), path("A.txt"));
    EXPECT_EQ(fs.resolve(path("a.txt")), path("a.txt"));
}

TEST_F(FileSystemTest, CreateDirectoryTellsExistsFromOtherFailures)
{
    EXPECT_EQ(fs.createDirectory(path("new")), kErrorSuccess);
    EXPECT_EQ(fs.createDirectory(path("new")), kErrorAlreadyExists);
    writeBytes(path("file"), "x");
    EXPECT_EQ(fs.createDirectory(path("file")), kErrorAlreadyExists);
    const int missingParent = fs.createDirectory(path("no/such/level"));
    EXPECT_NE(missingParent, kErrorSuccess);
    EXPECT_NE(missingParent, kErrorAlreadyExists);
}

TEST_F(FileSystemTest, ReadFileRefusesPipesFoldersAndOversizedFiles)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("sea.jpeg")).constData(), 0600), 0);
    EXPECT_THROW(fs.readFile(path("sea.jpeg")), FileError); // and does not hang
    QDir().mkpath(path("folder.txt"));
    EXPECT_THROW(fs.readFile(path("folder.txt")), FileError);
    writeBytes(path("big"), QByteArray(100, 'x'));
    EXPECT_THROW(fs.readFile(path("big"), 99), FileError);
    EXPECT_EQ(fs.readFile(path("big"), 100).size(), 100);
    EXPECT_THROW(fs.readFile(path("missing")), FileError);
}

TEST_F(FileSystemTest, WriteReplacesKeepingPermissionsAndRefusesReadOnlyFiles)
{
    writeBytes(path("memo.txt"), "old");
    QFile::setPermissions(path("memo.txt"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    fs.writeFile(path("MEMO.TXT"), "new");
    EXPECT_EQ(readBytes(path("memo.txt")), "new");
    EXPECT_FALSE(QFile::exists(path("MEMO.TXT")) &&
                 QDir(tmp.path()).entryList({"MEMO.TXT"}).size());
    EXPECT_EQ(QFile::permissions(path("memo.txt")), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ReadGroup | QFile::ReadUser |
                                                        QFile::WriteUser);

    QFile::setPermissions(path("memo.txt"), QFile::ReadOwner);
    EXPECT_THROW(fs.writeFile(path("memo.txt"), "newer"), FileError);
    EXPECT_EQ(readBytes(path("memo.txt")), "new");
    EXPECT_TRUE(fs.isReadOnly(path("memo.txt")));
    EXPECT_TRUE(fs.clearReadOnly(path("memo.txt")));
    EXPECT_FALSE(fs.isReadOnly(path("memo.txt")));
}

TEST_F(FileSystemTest, WriteIntoMissingFolderFailsWithoutLeavingFiles)
{
    EXPECT_THROW(fs.writeFile(path("nowhere/x.txt"), "x"), FileError);
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(FileSystemTest, FakeInjectsFailuresByPath)
{
    testing_support::FakeFileSystem fake;
    fake.createFailures.insert(path("ro"), kErrorAccessDenied);
    EXPECT_EQ(fake.createDirectory(path("ro")), kErrorAccessDenied);
    writeBytes(path("a.ini"), "Kanji");
    fake.writeFailures.insert(path("a.ini"));
    EXPECT_THROW(fake.writeFile(path("A.INI"), "Hiragana"), FileError);
    EXPECT_EQ(readBytes(path("a.ini")), "Kanji");
    fake.readFailures.insert(path("a.ini"));
    EXPECT_THROW(fake.readFile(path("a.ini"), 100), FileError);
}
