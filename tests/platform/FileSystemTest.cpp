// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystem.h"
#include "platform/FileError.h"
#include "platform/TemporaryFiles.h"
#include "platform/WriterMark.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testing_support::readBytes;
using testing_support::writeBytes;

// Runs FileSystem against real files in a temporary folder made for each test, and mostly checks
// the result with plain Qt or POSIX calls, so a wrong answer from FileSystem cannot confirm
// itself. The tests cover look-ups without regard to case, reads, replacements, copies, the sweep
// of leftover temporary files, and folder listings. Failures are forced through subclasses that
// override protected hooks: one throws at a chosen step of a write, another answers the final
// rename as a network client might. Shared listings have an order of calls: shareListings() first,
// then look-ups that fill the readings, then endSharedListings(), which returns the folders that
// may be out of date.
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
    // Both the folders and the file name are given in another case, and resolve() returns the
    // spelling on disk for each of them.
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
    // Sets the folder's access and modification times a minute back, so that its time stamp no
    // longer lies within the tick of the next change. An ASSERT inside a lambda leaves only the
    // lambda, so the test itself would run on after a failure here.
    const auto ageFolder = [&](const QString& folder) {
        const timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), old, 0), 0);
    };
    QDir().mkpath(path("fresh"));
    // This miss has to come before the write: it is the look-up whose kept listing could wrongly
    // answer the next one.
    EXPECT_FALSE(fs.fileExists(path("fresh/a.txt")));
    writeBytes(path("fresh/A.TXT"), "x"); // within the same tick of the folder's time stamp
    EXPECT_TRUE(fs.fileExists(path("fresh/a.txt")));

    QDir().mkpath(path("old"));
    writeBytes(path("old/C.txt"), "x");
    // Comes after C.txt is written, because adding an entry sets the folder's modification time to
    // now.
    ageFolder(path("old"));
    EXPECT_FALSE(fs.fileExists(path("old/b.txt")));
    EXPECT_EQ(fs.resolve(path("old/c.txt")), path("old/C.txt"));
    writeBytes(path("old/B.TXT"), "x");
    ASSERT_TRUE(QFile::rename(path("old/C.txt"), path("old/D.txt")));
    EXPECT_EQ(fs.resolve(path("old/b.txt")), path("old/B.TXT"));
    // C.txt is now D.txt, so the old name matches nothing and comes back as it was asked for, in
    // lower case. A stale listing would still give old/C.txt.
    EXPECT_EQ(fs.resolve(path("old/c.txt")), path("old/c.txt"));
    EXPECT_EQ(fs.resolve(path("old/d.TXT")), path("old/D.txt"));
}

TEST_F(FileSystemTest, ExactNameWinsOverOtherCase)
{
    writeBytes(path("a.txt"), "lower");
    writeBytes(path("A.txt"), "upper");
    // Each spelling is an exact match for one file and a match in another case for the other, so a
    // search that took the first likeness would get one of the two wrong.
    EXPECT_EQ(fs.resolve(path("A.txt")), path("A.txt"));
    EXPECT_EQ(fs.resolve(path("a.txt")), path("a.txt"));
}

TEST_F(FileSystemTest, CreateDirectoryTellsExistsFromOtherFailures)
{
    EXPECT_EQ(fs.createDirectory(path("new")), kErrorSuccess);
    EXPECT_EQ(fs.createDirectory(path("new")), kErrorAlreadyExists);
    writeBytes(path("file"), "x");
    // A regular file that holds the name counts as existing too, not just a folder.
    EXPECT_EQ(fs.createDirectory(path("file")), kErrorAlreadyExists);
    // Only one level is made at a time: no/such does not exist, so this fails, and the code must
    // differ from the one for a name already taken.
    const int missingParent = fs.createDirectory(path("no/such/level"));
    EXPECT_NE(missingParent, kErrorSuccess);
    EXPECT_NE(missingParent, kErrorAlreadyExists);
}

TEST_F(FileSystemTest, ReadFileRefusesPipesFoldersAndOversizedFiles)
{
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here.
    // A plain blocking open would therefore hang the test, not fail it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("sea.jpeg")).constData(), 0600), 0);
    EXPECT_THROW(fs.readFile(path("sea.jpeg")), FileError); // and does not hang
    QDir().mkpath(path("folder.txt"));
    EXPECT_THROW(fs.readFile(path("folder.txt")), FileError);
    writeBytes(path("big"), QByteArray(100, 'x'));
    // The limit is inclusive: 100 bytes are refused at 99 and read in whole at 100.
    EXPECT_THROW(fs.readFile(path("big"), 99), FileError);
    EXPECT_EQ(fs.readFile(path("big"), 100).size(), 100);
    EXPECT_THROW(fs.readFile(path("missing")), FileError);
}

// One buffer read into again and again (the picture libraries' files) holds exactly the last
// file each time, whatever it held before.
TEST_F(FileSystemTest, ABufferReadIntoAgainHoldsOnlyTheLastFile)
{
    writeBytes(path("long.jpg"), QByteArray(70000, 'L'));
    writeBytes(path("short.jpg"), "short");
    writeBytes(path("empty.jpg"), QByteArray());
    QByteArray buffer;
    fs.readFileInto(path("long.jpg"), buffer);
    EXPECT_EQ(buffer, QByteArray(70000, 'L'));
    // Taken after the longest file, so the later comparison shows that going from 70000 bytes down
    // to 5 neither gives up nor replaces the buffer's room.
    const qsizetype room = buffer.capacity();
    fs.readFileInto(path("short.jpg"), buffer);
    EXPECT_EQ(buffer, QByteArray("short"));
    EXPECT_EQ(buffer.capacity(), room) << "the room is kept";
    fs.readFileInto(path("empty.jpg"), buffer);
    EXPECT_TRUE(buffer.isEmpty());
    fs.readFileInto(path("long.jpg"), buffer);
    EXPECT_EQ(buffer, QByteArray(70000, 'L'));
    EXPECT_THROW(fs.readFileInto(path("long.jpg"), buffer, 69999), FileError);
}

TEST_F(FileSystemTest, WriteReplacesKeepingPermissionsAndRefusesReadOnlyFiles)
{
    writeBytes(path("memo.txt"), "old");
    // The group's read bit is set so that a replacement made with owner-only permissions would
    // show up in the comparison below.
    QFile::setPermissions(path("memo.txt"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    fs.writeFile(path("MEMO.TXT"), "new");
    EXPECT_EQ(readBytes(path("memo.txt")), "new");
    EXPECT_FALSE(QFile::exists(path("MEMO.TXT")) &&
                 QDir(tmp.path()).entryList({"MEMO.TXT"}).size());
    // Qt reports the rights of the current user as well as the owner's. The test owns the file, so
    // ReadUser and WriteUser appear although only the owner and group bits were set.
    EXPECT_EQ(QFile::permissions(path("memo.txt")), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ReadGroup | QFile::ReadUser |
                                                        QFile::WriteUser);

    // Putting a new file over an old one by rename needs write permission on the folder, not on
    // the file. The refusal therefore has to come from a look at the file's own permissions.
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
    // The failure is entered under the name on disk while the write asks for A.INI, so it takes
    // effect only if the fake settles the letter case before it looks the path up.
    fake.writeFailures.insert(path("a.ini"));
    EXPECT_THROW(fake.writeFile(path("A.INI"), "Hiragana"), FileError);
    EXPECT_EQ(readBytes(path("a.ini")), "Kanji");
    fake.readFailures.insert(path("a.ini"));
    EXPECT_THROW(fake.readFile(path("a.ini"), 100), FileError);
}

namespace
{

// A replacement that fails at a chosen step, as a full disk or a lost device would.
class FailingFileSystem : public FileSystem
{
public:
    WriteStep failAt = WriteStep::Opened;
    // True makes unnamedTemporaries() answer false, so the replacement is built under a temporary
    // name in the folder, where a failed write could leave it behind.
    bool named = false;
    // Tells whether the chosen step was reached at all; the test compares it with what writeFile()
    // threw.
    bool failed = false;

protected:
    void writeStep(WriteStep step, const QString&) override
    {
        // Throws once only, so a clean-up or second attempt that passes the same step again is not
        // disturbed.
        if (step == failAt && !failed) {
            failed = true;
            throw FileError("injected");
        }
    }
    bool unnamedTemporaries() const override { return !named; }
};

struct FailCase {
    WriteStep step;
    bool named;
    bool replacing;
};

std::string failCaseName(const ::testing::TestParamInfo<FailCase>& info)
{
    // Indexed by the numeric value of WriteStep, so the order here must follow the enum's. A step
    // put in the middle there would shift the names after it.
    static const char* const names[] = {"Opened", "Chunk", "Synced", "Linked", "Placed"};
    // For example {Synced, named, not replacing} gives NewNamedFailsAtSynced. GoogleTest needs
    // names that are unique within the suite, which is why all three fields go in.
    return std::string(info.param.replacing ? "Replacing" : "New") +
           (info.param.named ? "Named" : "Unnamed") + "FailsAt" +
           names[static_cast<int>(info.param.step)];
}

} // namespace

class WriteFailure : public ::testing::TestWithParam<FailCase>
{
protected:
    QTemporaryDir tmp;
};

// Whatever step fails, the old file (or its absence) stays exactly, and no temporary file does.
TEST_P(WriteFailure, LeavesTheOldFileAndNoTemporaryFile)
{
    const FailCase c = GetParam();
    const QString file = tmp.path() + "/memo.txt";
    if (c.replacing)
        writeBytes(file, "old memo");
    FailingFileSystem fs;
    fs.failAt = c.step;
    fs.named = c.named;
    const QByteArray fresh(3 << 20, 'n'); // several pieces
    bool threw = false;
    try {
        fs.writeFile(file, fresh);
    } catch (const FileError&) {
        threw = true;
    }
    // Holds in both directions: an injected failure must reach the caller, and a write that never
    // came to the chosen step must succeed.
    EXPECT_EQ(threw, fs.failed);
    // The one case that leaves an empty folder is a new file whose write failed. Hidden files are
    // listed as well, because temporary names begin with a dot and would otherwise go unnoticed.
    const QStringList expected = c.replacing || !threw ? QStringList{"memo.txt"} : QStringList{};
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), expected);
    if (threw && c.replacing) {
        EXPECT_EQ(readBytes(file), "old memo");
    }
    if (!threw) {
        EXPECT_EQ(readBytes(file), fresh);
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, WriteFailure, ::testing::ValuesIn([] {
                             std::vector<FailCase> cases;
                             // Four steps, named or not, replacing or not, make 16 cases. Placed
                             // has a name in failCaseName() but no case here.
                             for (const WriteStep step : {WriteStep::Opened, WriteStep::Chunk,
                                                          WriteStep::Synced, WriteStep::Linked})
                                 for (const bool named : {false, true})
                                     for (const bool replacing : {false, true})
                                         cases.push_back({step, named, replacing});
                             return cases;
                         }()),
                         failCaseName);

// On a shared drive a process number of another machine means nothing here: that machine's
// copy in progress stays, until it has not changed for an hour (longer than any copy takes). So
// do names of the older form without a machine.
TEST_F(FileSystemTest, AnotherMachinesTemporaryIsLeftAloneForAnHour)
{
    // Gives a process number that no longer runs. The child leaves by _exit() so that it runs none
    // of the test program's exit handlers, and waitpid() reaps it, since an unreaped child would
    // still hold its number.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const QByteArray elsewhere("0123456789ab");
    // The table rests on this: if the two were equal, the files of the ended process would count
    // as this machine's own and go at any age.
    ASSERT_NE(platform::writer_mark::thisMachine(), elsewhere);
    struct Leftover {
        QByteArray name;
        time_t age;
        bool removed;
    };
    const auto olderForm = [&](const char* random) {
        return ".gallerio~" + QByteArray::number(ended) + '~' + random + ".tmp";
    };
    // The hour is tested from both sides: 50 minutes (3000 s) stays and 70 minutes (4200 s) goes,
    // in either form of name. The first four entries pass the same arguments to nameFor(), so each
    // call must give a different name, or the files would overwrite one another and the count of
    // three below would not come out.
    const std::vector<Leftover> leftovers = {
        {platform::temporaries::nameFor(ended, elsewhere), 0, false},
        {platform::temporaries::nameFor(ended, elsewhere), 50 * 60, false},
        {platform::temporaries::nameFor(ended, elsewhere), 70 * 60, true},
        {platform::temporaries::nameFor(ended, elsewhere), 2 * 86400, true},
        {olderForm("k3j2"), 50 * 60, false},
        {olderForm("z9q1"), 70 * 60, true},
    };
    QStringList expected;
    for (const Leftover& l : leftovers) {
        writeBytes(path(QFile::decodeName(l.name)), "a copy in progress");
        // The time is set after the bytes are written, since writing would make the file new
        // again.
        const timespec when[2] = {{::time(nullptr) - l.age, 0}, {::time(nullptr) - l.age, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path(QFile::decodeName(l.name))).constData(), when,
                    0);
        if (!l.removed)
            expected << QFile::decodeName(l.name);
    }

    EXPECT_EQ(fs.removeLeftovers(tmp.path()), 3);
    QStringList left = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

TEST_F(FileSystemTest, TheNextRunRemovesOnlyTheTemporaryFilesOfEndedRuns)
{
    // A process that has surely ended: a child reaped at once.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const QByteArray ofEnded =
        platform::temporaries::nameFor(ended, platform::writer_mark::thisMachine());
    // The parent is a process that surely runs and is not this one, so its fresh file stands for
    // another program's copy in progress.
    const QByteArray ofLive =
        platform::temporaries::nameFor(::getppid(), platform::writer_mark::thisMachine());
    // The same live process, but the file is dated two days back below: past some age even a
    // running owner no longer protects it.
    const QByteArray ofLiveButOld =
        platform::temporaries::nameFor(::getppid(), platform::writer_mark::thisMachine());
    for (const QByteArray& name : {ofEnded, ofLive, ofLiveButOld})
        writeBytes(path(QFile::decodeName(name)), "partial");
    const timespec old[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path(QFile::decodeName(ofLiveButOld))).constData(), old,
                0);
    // Names that only look alike are the pupils'.
    for (const char* name : {"abc.mwx", ".gallerio~x~1.tmp", "abc.mwx.tmp", ".gallerio~12~a.txt"})
        writeBytes(path(name), "keep");

    // The two are the ended process's file, removed although it is fresh, and the live one's old
    // file. The look-alikes stay: one has a letter where the process number belongs, one lacks the
    // prefix, one lacks the .tmp ending and one has neither.
    EXPECT_EQ(fs.removeLeftovers(tmp.path()), 2);
    QStringList left = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList expected{"abc.mwx", ".gallerio~x~1.tmp", "abc.mwx.tmp", ".gallerio~12~a.txt",
                         QFile::decodeName(ofLive)};
    expected.sort();
    EXPECT_EQ(left, expected);
}

// A 200 MB work is copied in pieces: the copy's memory stays far below the file's size.
TEST_F(FileSystemTest, A200MegabyteCopyTakesLittleMemory)
{
    constexpr qint64 kSize = 200LL << 20;
    {
        QFile source(path("big.mwx"));
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        ASSERT_TRUE(source.resize(kSize)); // sparse: the test itself costs no disk or memory
    }
    // Reads the highest resident memory of this process so far, in KB, or -1 if it cannot be read.
    // From a line such as "VmHWM:   51200 kB", mid(6) drops the label and the first word of the
    // rest is the number.
    const auto peakKb = [] {
        QFile status("/proc/self/status");
        if (!status.open(QIODevice::ReadOnly))
            return -1LL;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').front().toLongLong();
        return -1LL;
    };
    // Writing 5 here makes Linux reset the peak to the present use. Without that, an earlier test
    // with a higher peak would hide what the copy takes.
    QFile reset("/proc/self/clear_refs");
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        GTEST_SKIP() << "the peak of memory cannot be reset here";
    // QFile buffers the write, so the kernel gets it at the close; the first reading of the peak
    // has to come after.
    reset.close();
    const qint64 before = peakKb();
    int pieces = 0;
    FileSystem::CopyHooks hooks;
    // Counts the calls and returns true each time, which lets the copy run to its end.
    hooks.progress = [&](qint64, qint64) { return ++pieces > 0; };
    ASSERT_TRUE(fs.copyFile(path("big.mwx"), path("copy.mwx"), 1LL << 30, hooks));
    const qint64 grown = peakKb() - before;
    EXPECT_LT(grown, 32 * 1024) << "KB";
    // 200 MB in at least 200 calls means pieces of no more than 1 MB on average.
    EXPECT_GE(pieces, 200);
    EXPECT_EQ(QFileInfo(path("copy.mwx")).size(), kSize);
    std::printf("[ memory ] a 200 MB copy raised the peak by %lld KB in %d pieces\n", grown,
                pieces);
}

namespace
{

struct ListCase {
    const char* name;
    // Compared without regard to case: ".MWX" finds a.mwx. An empty list takes every regular file.
    QStringList suffixes;
    bool hidden;
    // QStringList::sort() goes by character code, so a dot comes before capitals and capitals
    // before small letters: .h.mwx, B.TXT, a.mwx.
    QStringList expected; // sorted
};

} // namespace

class ListFiles : public ::testing::TestWithParam<ListCase>
{
protected:
    QTemporaryDir tmp;
};

// A folder of regular files, a hidden one, a folder, a pipe and a name that is not UTF-8.
TEST_P(ListFiles, ListsRegularFilesAndHandsOverUndecodableNames)
{
    const ListCase c = GetParam();
    for (const char* name : {"a.mwx", "B.TXT", ".h.mwx"})
        writeBytes(tmp.path() + '/' + name, "x");
    // This folder and the pipe below end in .mwx, so the suffix alone would let them in; they must
    // be left out for not being regular files.
    ASSERT_TRUE(QDir(tmp.path()).mkdir("d.mwx"));
    const QByteArray local = QFile::encodeName(tmp.path());
    ASSERT_EQ(::mkfifo((local + "/p.mwx").constData(), 0644), 0);
    // Neither 0x93 nor 0xFA can stand here in valid UTF-8, so each turns into one U+FFFD. Such a
    // name no longer leads back to the file, which is why it is reported apart from the usable
    // names.
    const QByteArray bad = local + "/\x93\xfa.mwx";
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);

    FileSystem fs;
    // The same from the start-up's shared reading of the folder.
    for (const bool shared : {false, true}) {
        if (shared)
            fs.shareListings();
        // Without a list to receive them, undecodable names are simply dropped; the second call
        // shows that asking for them does not change the ordinary result.
        QStringList plain = fs.listFiles(tmp.path(), c.suffixes, {c.hidden, nullptr});
        plain.sort();
        EXPECT_EQ(plain, c.expected) << shared;
        QStringList undecodable;
        QStringList names = fs.listFiles(tmp.path(), c.suffixes, {c.hidden, &undecodable});
        names.sort();
        EXPECT_EQ(names, c.expected) << shared;
        EXPECT_EQ(undecodable, QStringList({QStringLiteral("\uFFFD\uFFFD.mwx")})) << shared;
    }
    fs.endSharedListings();
    ::unlink(bad.constData()); // QTemporaryDir cannot name it
}

// What the start-up's shared readings answer is what the file system itself answers, name by
// name: letter case, links, folders, hidden names, missing folders on the way.
TEST_F(FileSystemTest, SharedReadingsAnswerLookUpsAsTheFileSystemDoes)
{
    writeBytes(path("MWEX/Graphics/Button/SEA.JPG"), "x");
    writeBytes(path("MWEX/mwex.exe"), "MZ");
    writeBytes(path("Works/a.mwx"), "x");
    writeBytes(path("Works/B.TXT"), "x");
    writeBytes(path("Works/.h.txt"), "x");
    writeBytes(path("Works/Sea.JPG"), "x");
    writeBytes(path("Works/sea.jpg"), "x");
    ASSERT_TRUE(QDir().mkpath(path("Works/d")));
    ASSERT_TRUE(QFile::link(path("Works/a.mwx"), path("Works/link.jpeg")));
    // The target does not exist. Whether such a link counts as a file is not fixed here, only that
    // both ways of looking agree.
    ASSERT_TRUE(QFile::link(path("Works/gone.mwx"), path("Works/dangling.jpg")));
    ASSERT_TRUE(QFile::link(path("Works/d"), path("Works/Dir link")));
    // Beyond plain changes of case, these cover a file used as a folder, doubled and trailing
    // slashes, and dot components. Works/SEA.jpg matches both Sea.JPG and sea.jpg but neither
    // exactly, so both ways must also pick the same one.
    const char* asked[] = {
        "mwex/graphics/button/sea.jpg",
        "MWEX/mwex.exe",
        "mwex/MWEX.EXE",
        "mwex/missing/x.txt",
        "missing/deeper/x",
        "Works/A.MWX",
        "Works/b.txt",
        "Works/.H.TXT",
        "Works/D",
        "Works/link.JPEG",
        "Works/dangling.jpg",
        "Works/dir LINK",
        "Works/sea.jpg",
        "Works/SEA.jpg",
        "Works/SEA.JPG",
        "Works",
        "works/",
        "Works//a.mwx",
        "Works/a.mwx/x",
        "Works/./a.mwx",
        "Works/d/..",
        "Works/d/../B.txt",
        "Works/nothing.txt",
    };
    FileSystem shared;
    shared.shareListings();
    // The object that does not share is the reference, so no expected answers are written out.
    for (const char* rel : asked) {
        const QString p = path(QString::fromUtf8(rel));
        EXPECT_EQ(shared.resolve(p), fs.resolve(p)) << rel;
        EXPECT_EQ(shared.fileExists(p), fs.fileExists(p)) << rel;
        EXPECT_EQ(shared.dirExists(p), fs.dirExists(p)) << rel;
    }
    shared.endSharedListings();
}

// While the readings are shared, what this program changes is seen at once.
TEST_F(FileSystemTest, ChangesOfOursAreSeenWhileReadingsAreShared)
{
    writeBytes(path("Works/a.mwx"), "x");
    writeBytes(path("Works/old.txt"), "x");
    fs.shareListings();
    // These four look-ups fill the shared reading of Works. Without them the checks below would
    // read the folder for the first time and prove nothing about changes made after a reading.
    ASSERT_FALSE(fs.fileExists(path("Works/new.txt")));
    ASSERT_TRUE(fs.fileExists(path("Works/OLD.txt")));
    ASSERT_FALSE(fs.dirExists(path("Works/sub")));
    ASSERT_EQ(fs.listFiles(path("Works"), {".mwx"}), QStringList{"a.mwx"});

    fs.writeFile(path("Works/new.txt"), "memo");
    EXPECT_TRUE(fs.fileExists(path("Works/NEW.TXT")));
    EXPECT_TRUE(fs.removeFile(path("Works/old.txt")));
    EXPECT_FALSE(fs.fileExists(path("Works/OLD.txt")));
    EXPECT_EQ(fs.createDirectory(path("Works/sub")), kErrorSuccess);
    EXPECT_TRUE(fs.dirExists(path("Works/Sub")));
    ASSERT_TRUE(fs.copyFile(path("Works/a.mwx"), path("Works/b.mwx"), 1 << 20, {}));
    QStringList works = fs.listFiles(path("Works"), {".mwx"});
    works.sort();
    EXPECT_EQ(works, (QStringList{"a.mwx", "b.mwx"}));
    fs.endSharedListings();
}

// The end of the sharing names the folders whose readings may miss what others did meanwhile:
// changed since, or changed so shortly before the reading that their time stamps cannot tell.
TEST_F(FileSystemTest, TheEndOfSharingNamesTheFoldersOthersMayHaveChanged)
{
    // Sets the folder's time the given number of seconds back. It has to follow each change to the
    // folder's entries, as these set the time to now.
    const auto setTime = [&](const QString& folder, time_t ago) {
        const timespec t[2] = {{::time(nullptr) - ago, 0}, {::time(nullptr) - ago, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), t, 0), 0);
    };
    struct Case {
        const char* name;
        bool aged;                          // last changed well before the reading
        std::function<void(QString)> other; // what another PC does after the reading
        bool named;
    };
    const Case cases[] = {
        {"untouched", true, {}, false},
        {"a work added", true, [&](const QString& f) { writeBytes(f + "/b.mwx", "x"); }, true},
        {"a work removed", true, [&](const QString& f) { QFile::remove(f + "/a.mwx"); }, true},
        {"the folder removed", true, [&](const QString& f) { QDir(f).removeRecursively(); }, true},
        {"changed just before", false, {}, true},
    };
    for (const Case& c : cases) {
        const QString folder = path(QString::fromUtf8(c.name));
        writeBytes(folder + "/a.mwx", "x");
        if (c.aged)
            setTime(folder, 120);
        // A new reader for each case, so that the answer at the end rests on one reading of one
        // folder.
        FileSystem reader;
        reader.shareListings();
        ASSERT_EQ(reader.listFiles(folder, {".mwx"}), QStringList{"a.mwx"}) << c.name;
        // An empty function means that nobody touches the folder after the reading. Where one is
        // given, the time goes from 120 s to 60 s ago: still before the reading, so only a
        // comparison for difference notices it, not one for newer.
        if (c.other) {
            c.other(folder);
            // Its own clock, not ours: the stamp differs, though it is old.
            if (QFileInfo::exists(folder))
                setTime(folder, 60);
        }
        // A folder that has been removed must be named too, and one changed just before the
        // reading is named although nothing happened to it afterwards.
        EXPECT_EQ(reader.endSharedListings().contains(folder), c.named) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, ListFiles,
    ::testing::Values(ListCase{"BySuffix", {".MWX"}, false, {"a.mwx"}},
                      ListCase{"EveryFileWhenNoSuffixIsGiven", {}, false, {"B.TXT", "a.mwx"}},
                      ListCase{"HiddenWhenAsked", {".mwx"}, true, {".h.mwx", "a.mwx"}},
                      ListCase{"EveryFileHiddenIncluded", {}, true, {".h.mwx", "B.TXT", "a.mwx"}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

namespace
{

// How a network file system's client may answer the rename that puts a replacement in place.
enum class RenameAnswer {
    Smbnetfs,      // an open source: the target is removed, then EBUSY; a closed one moves
    RemovesOnce,   // the target is removed, then EBUSY, once; the next rename moves
    Refuses,       // EACCES, nothing touched
    LiesAboutIt,   // 0, nothing moved (a client that lost the request)
    RemovesAlways, // the target is removed, then EBUSY, every time
};

// Tells whether this process holds the file open, by comparing device and inode with those of each
// of its open descriptors. Names would not do, as a file may have been opened under another name
// or none.
bool openInThisProcess(int dirFd, const char* name)
{
    struct stat wanted {
    };
    if (::fstatat(dirFd, name, &wanted, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    QDirIterator fds("/proc/self/fd", QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        const int fd = fds.next().section('/', -1).toInt();
        struct stat st {
        };
        // The entry being looked at may already be closed, in which case fstat() fails and it is
        // passed over. The test for a regular file also leaves out the descriptor the iteration
        // itself uses, which is a folder.
        if (fd != dirFd && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_dev == wanted.st_dev && st.st_ino == wanted.st_ino)
            return true;
    }
    return false;
}

class NetworkClientFileSystem : public FileSystem
{
public:
    RenameAnswer answer = RenameAnswer::Smbnetfs;
    bool named = true;
    // Counts the calls on this object; RemovesOnce goes by it to spoil only the first.
    int renames = 0;

protected:
    bool unnamedTemporaries() const override { return !named; }
    int renameEntry(int dirFd, const char* from, const char* to) override
    {
        ++renames;
        const auto removeThenBusy = [&] {
            ::unlinkat(dirFd, to, 0);
            // Set after unlinkat(), which puts its own error there when the target is already
            // gone, as on a second try with RemovesAlways.
            errno = EBUSY;
            return -1;
        };
        switch (answer) {
        case RenameAnswer::Smbnetfs:
            // The new bytes get into place only if the caller closes its source and renames again,
            // since the first answer has already cost it the target.
            if (openInThisProcess(dirFd, from))
                return removeThenBusy();
            break;
        case RenameAnswer::RemovesOnce:
            if (renames == 1)
                return removeThenBusy();
            break;
        case RenameAnswer::Refuses:
            errno = EACCES;
            return -1;
        case RenameAnswer::LiesAboutIt:
            // Success is reported while both names stay as they were, so the caller can find out
            // only by looking at the target afterwards.
            return 0;
        case RenameAnswer::RemovesAlways:
            return removeThenBusy();
        }
        return FileSystem::renameEntry(dirFd, from, to);
    }
};

struct NetworkRenameCase {
    const char* name;
    RenameAnswer answer;
    bool saysFailure;
    const char* left; // what the file holds after: "old", "new" or "" (gone)
};

class NetworkRename
    : public ::testing::TestWithParam<std::tuple<NetworkRenameCase, bool /*copy*/, bool /*named*/>>
{
protected:
    QTemporaryDir tmp;
};

} // namespace

// Every road that replaces a file (a write, a copy) ends with the new bytes under the name or
// with the failure said; never with no file and no word.
TEST_P(NetworkRename, TheFileHoldsTheNewBytesOrTheFailureIsSaid)
{
    const auto& [c, copy, named] = GetParam();
    const QString file = tmp.path() + "/memo.txt";
    // Old and new contents are both eight bytes long, so under LiesAboutIt a comparison of sizes
    // would not show that nothing had moved.
    writeBytes(file, "old memo");
    writeBytes(tmp.path() + "/source.bin", "new memo");
    NetworkClientFileSystem fs;
    fs.answer = c.answer;
    fs.named = named;
    bool threw = false;
    try {
        if (copy)
            fs.copyFile(tmp.path() + "/source.bin", file, 1 << 20, {});
        else
            fs.writeFile(file, "new memo");
    } catch (const FileError&) {
        threw = true;
    }
    EXPECT_EQ(threw, c.saysFailure);
    const QByteArray left = c.left;
    // This is RemovesAlways: the old file is lost to the client's own removal, and what is asked
    // of the program is that it says so.
    if (left.isEmpty()) {
        EXPECT_FALSE(QFile::exists(file));
    } else {
        EXPECT_EQ(readBytes(file), left == "old" ? QByteArray("old memo") : QByteArray("new memo"));
    }
    QStringList names = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll("source.bin");
    // The temporary file must be gone even where the replacement failed. Only source.bin, which
    // the test put there, is taken out of the comparison.
    EXPECT_EQ(names, left.isEmpty() ? QStringList{} : QStringList{"memo.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Clients, NetworkRename,
    ::testing::Combine(
        ::testing::Values(NetworkRenameCase{"Smbnetfs", RenameAnswer::Smbnetfs, false, "new"},
                          NetworkRenameCase{"RemovesOnce", RenameAnswer::RemovesOnce, false, "new"},
                          NetworkRenameCase{"Refuses", RenameAnswer::Refuses, true, "old"},
                          NetworkRenameCase{"LiesAboutIt", RenameAnswer::LiesAboutIt, true, "old"},
                          NetworkRenameCase{"RemovesAlways", RenameAnswer::RemovesAlways, true,
                                            ""}),
        ::testing::Bool(), ::testing::Bool()),
    [](const auto& info) {
        // For example Refuses with a copy and named temporaries becomes RefusesCopyNamed; five
        // answers, two roads and two kinds of temporary make 20 cases.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "Copy" : "Write") +
               (std::get<2>(info.param) ? "Named" : "Unnamed");
    });
