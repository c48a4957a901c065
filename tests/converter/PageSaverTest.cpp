// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PageSaver.h"
#include "converter/CharsetRewrite.h"
#include "converter/PageConversion.h"
#include "converter/PageReader.h"
#include "converter/PageStream.h"
#include "platform/FileError.h"
#include "platform/PosixIo.h"
#include "portable/TextCodec.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using recodio::PageReader;
using recodio::PageSaver;
using testing_support::readBytes;
using testing_support::writeBytes;

namespace
{

// Checks what ends up on disk when converted pages are staged and then committed, using real files
// in a temporary folder made for each test. The usual path is to write a page, read it for its
// bytes and stamp, stage new bytes under that stamp, commit, and read the file back. The order
// matters: the stamp ties the staged bytes to the state of the page they were made from. Two
// subclasses of the saver override the making or the renaming of the temporary to imitate file
// systems that refuse or misreport. The parameterised suites compare large pages with the
// in-memory conversion and go through the outcomes of a rename.
struct stat statOf(const QString& path)
{
    struct stat st {
    };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

// A folder that cannot take a new file, as a read-only folder is for anyone but root.
class FullFolderSaver : public PageSaver
{
protected:
    platform::UniqueFd createTemporary(int, QByteArray&) override
    {
        // The empty descriptor reports the failure and errno carries the reason, as a failed open
        // leaves them.
        errno = EACCES;
        return platform::UniqueFd();
    }
};

// gtest builds a new fixture for each test, so no test sees the pages of another.
class Saving : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Reads, stages and commits one page as the batch does.
    void save(PageSaver& saver, const QString& name, const QByteArray& bytes)
    {
        const PageReader::Page page = PageReader::read(path(name));
        // An ASSERT leaves only the function it stands in: an unsteady page is not staged, but the
        // calling test goes on with the failure recorded.
        ASSERT_TRUE(page.steady);
        // The commit is left to each test, which can look at the page or change it between the two
        // steps.
        saver.stage(path(name), page.stamp, bytes);
    }

    // Outlives the savers, which are locals of the test bodies, so their clean-up still finds the
    // folder.
    QTemporaryDir m_dir;
};

TEST_F(Saving, PagesTakeTheirNewBytesOnlyAtCommitAndNoTemporaryStays)
{
    writeBytes(path("a.htm"), "old a");
    writeBytes(path("b.htm"), "old b");
    PageSaver saver;
    save(saver, "a.htm", "new a");
    save(saver, "b.htm", "new b");
    // Read between staging and commit: the new bytes must not be visible under the page's name
    // yet.
    EXPECT_EQ(readBytes(path("a.htm")), QByteArray("old a"));
    EXPECT_EQ(saver.commit().size(), 0);
    EXPECT_EQ(readBytes(path("a.htm")), QByteArray("new a"));
    EXPECT_EQ(readBytes(path("b.htm")), QByteArray("new b"));
    // Hidden files are listed too, so a temporary with a leading dot would show. QDir sorts by
    // name, which makes the order of the list fixed.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"a.htm", "b.htm"}));
}

TEST_F(Saving, AnAbandonedBatchLeavesEveryPageAndNoTemporary)
{
    writeBytes(path("a.htm"), "old a");
    {
        // The inner scope destroys the saver without a commit, so the checks after it see what its
        // destructor left behind.
        PageSaver saver;
        save(saver, "a.htm", "new a");
    }
    EXPECT_EQ(readBytes(path("a.htm")), QByteArray("old a"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.htm"});
}

TEST_F(Saving, HardLinkedPageIsWrittenInPlaceAndStaysLinked)
{
    writeBytes(path("a.htm"), "old");
    ASSERT_EQ(::link(QFile::encodeName(path("a.htm")).constData(),
                     QFile::encodeName(path("copy.htm")).constData()),
              0);
    PageSaver saver;
    save(saver, "a.htm", "new bytes");
    saver.commit();
    // Read through the other name: a rename over a.htm would have given that name a new inode and
    // left "old" here.
    EXPECT_EQ(readBytes(path("copy.htm")), QByteArray("new bytes"));
    EXPECT_EQ(statOf(path("a.htm")).st_ino, statOf(path("copy.htm")).st_ino);
}

TEST_F(Saving, FolderThatTakesNoNewFileGetsThePageWrittenInPlace)
{
    // Longer than the new text on purpose. Written in place without cutting the file, "new" would
    // leave "newonger old content".
    writeBytes(path("a.htm"), "a longer old content");
    FullFolderSaver saver;
    save(saver, "a.htm", "new");
    saver.commit();
    EXPECT_EQ(readBytes(path("a.htm")), QByteArray("new"));
}

TEST_F(Saving, ReadOnlyPageStaysUnwritten)
{
    writeBytes(path("a.htm"), "old");
    QFile::setPermissions(path("a.htm"), QFileDevice::ReadOwner);
    PageSaver saver;
    // The page stays readable to its owner; what is refused is the save, before commit() is
    // reached.
    EXPECT_THROW(save(saver, "a.htm", "new"), platform::FileError);
    // Still called after the throw: a page whose save failed must not be among those the commit
    // writes.
    saver.commit();
    EXPECT_EQ(readBytes(path("a.htm")), QByteArray("old"));
}

TEST_F(Saving, SymbolicLinkStaysALinkAndItsPageChanges)
{
    writeBytes(path("real.htm"), "old");
    ASSERT_TRUE(QFile::link(path("real.htm"), path("link.htm")));
    PageSaver saver;
    save(saver, "link.htm", "new");
    saver.commit();
    // Renaming over the link's own name would put a plain file there and leave real.htm old; this
    // check and the next rule that out together.
    EXPECT_TRUE(QFileInfo(path("link.htm")).isSymLink());
    EXPECT_EQ(readBytes(path("real.htm")), QByteArray("new"));
}

TEST_F(Saving, PageKeepsItsModeAndWhenRootItsOwner)
{
    writeBytes(path("a.htm"), "old");
    ::chmod(QFile::encodeName(path("a.htm")).constData(), 0640);
    // Giving a file to another owner takes root's rights, so the owner is checked only then.
    const bool root = ::geteuid() == 0;
    if (root) {
        // chown takes bare numbers, so no account with these ids has to exist.
        ASSERT_EQ(::chown(QFile::encodeName(path("a.htm")).constData(), 1234, 5678), 0);
    }
    PageSaver saver;
    save(saver, "a.htm", "new");
    saver.commit();
    const struct stat st = statOf(path("a.htm"));
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640
    // becomes 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 1234u);
        EXPECT_EQ(st.st_gid, 5678u);
    }
}

TEST_F(Saving, PageWrittenByAnotherProgramAfterItsReadKeepsThoseBytes)
{
    writeBytes(path("a.htm"), "old");
    PageSaver saver;
    save(saver, "a.htm", "converted");
    // Another size, so that the change shows whatever the clock's resolution.
    writeBytes(path("a.htm"), "the other program's text");
    // A page changed by someone else is not a failure; it is reported through changed() instead.
    EXPECT_EQ(saver.commit().size(), 0);
    EXPECT_EQ(readBytes(path("a.htm")), QByteArray("the other program's text"));
    // The path is expected in canonical form, which differs from path() where the temporary folder
    // is itself reached through a link.
    EXPECT_EQ(saver.changed(), QStringList{QFileInfo(path("a.htm")).canonicalFilePath()});
}

TEST_F(Saving, PipeUnderAPageNameIsAnErrorNotAWait)
{
    // Opening a pipe for reading normally blocks until a writer comes, and none ever does here, so
    // a plain open would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("a.htm")).constData(), 0644), 0);
    EXPECT_THROW(PageReader::read(path("a.htm")), platform::FileError);
}

// Another program truncates and rewrites the page while the batch converts it: the page ends
// as that program's whole text or as exactly its conversion, never a converted part of it.
TEST_F(Saving, ConcurrentRewriterNeverLeavesAConvertedPart)
{
    // Each line of the loop is 24 characters but 40 bytes in code page 932, so the page comes to
    // about 108,000 bytes and one rewrite below takes 14 writes.
    QString text = QStringLiteral("<meta charset=\"Shift_JIS\">\n");
    while (text.size() < 65000)
        text += QStringLiteral("<p>タートルが　まえに　すすみます。</p>\n");
    const QByteArray original = portable::encodeCp932(text);
    const QByteArray converted = recodio::CharsetRewrite::rewrite(original).value();
    const QByteArray file = QFile::encodeName(path("a.htm"));
    int convertedTrials = 0;
    // Where the read falls within the rewriting depends on the scheduler, hence many trials.
    for (int trial = 0; trial < 100; ++trial) {
        writeBytes(path("a.htm"), original);
        std::atomic<bool> started = false;
        std::thread writer([&] {
            started = true;
            for (int k = 0; k < 3; ++k) {
                // O_TRUNC empties the page at once; until the last write it is a shorter page that
                // a reader can take for a whole one.
                const int fd = ::open(file.constData(), O_WRONLY | O_TRUNC);
                if (fd < 0)
                    return;
                for (qsizetype at = 0; at < original.size(); at += 8192) {
                    const qsizetype n = std::min<qsizetype>(8192, original.size() - at);
                    if (::write(fd, original.constData() + at, size_t(n)) != n)
                        break;
                }
                ::close(fd);
            }
        });
        // Waits until the thread runs; otherwise the read could be over before the first
        // truncation, and nothing would overlap.
        while (!started)
            std::this_thread::yield();
        PageSaver saver;
        // A page that cannot be read or staged at this moment is just not converted in this trial,
        // and the check below holds all the same.
        try {
            const PageReader::Page page = PageReader::read(path("a.htm"));
            const std::optional<QByteArray> out = recodio::CharsetRewrite::rewrite(page.bytes);
            // The rewrite sees only bytes and cannot know that a page was cut short, so an
            // unsteady read is not staged.
            if (page.steady && out)
                saver.stage(path("a.htm"), page.stamp, *out);
        } catch (const platform::FileError&) {
        }
        saver.commit();
        // Joined before the check, so that the last rewrite is complete and the ASSERT cannot
        // leave while the thread is joinable, which would end the program.
        writer.join();
        const QByteArray after = readBytes(path("a.htm"));
        ASSERT_TRUE(after == original || after == converted) << "trial " << trial;
        convertedTrials += after == converted ? 1 : 0;
    }
    // Recorded, not asserted: how many trials end converted is a matter of timing.
    RecordProperty("converted", convertedTrials);
}

} // namespace

namespace
{

// The pages are over 4 MB each: each is built by the one test that needs it, never at start-up
// (test discovery and every other test of this program would pay for all four).
struct LargeCase {
    // Becomes part of the test's name, so it may hold only letters and digits.
    const char* name;
    QByteArray (*page)();
};

// gtest finds this by argument-dependent lookup; without it a failing case is printed as the raw
// bytes of the struct.
void PrintTo(const LargeCase& c, std::ostream* os)
{
    *os << c.name;
}

// A page over the size that is streamed, text in lines of varied breaks so that pieces end
// inside CR LF pairs and double-byte characters.
QByteArray largeText(const QString& head, const char* charset)
{
    QString text = head;
    int line = 0;
    // Two thirds of the size in characters: over it in code page 932 and in UTF-8 alike.
    while (text.size() - head.size() < int(recodio::PageStream::kLargePage * 2 / 3 + 4096)) {
        text += QStringLiteral("<p>タートルが　まえに　すすみます%1。</p>").arg(++line);
        text += (line % 3 == 0) ? QStringLiteral("\r\n") : (line % 3 == 1 ? "\n" : "\r");
    }
    // Wrapped in a QByteArray because == on two char pointers compares addresses. In the UTF-8
    // case mid(3) drops the three bytes of the byte-order mark.
    return QByteArray(charset) == "CP932"
               ? portable::encodeCp932(text)
               : portable::encodeWithBom(text, portable::TextEncoding::Utf8).mid(3);
}

const QString kLargeHead = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<meta charset=\"Shift_JIS\">\n");

class LargePages : public ::testing::TestWithParam<LargeCase>
{
};

// Big pages go from the file to the temporary in pieces, yet end exactly as the whole-page
// rewrite would make them, or keep every byte as it would.
TEST_P(LargePages, SameBytesAsTheWholePageRoad)
{
    const QByteArray page = GetParam().page();
    // A smaller page would not be streamed, and the test would compare the whole-page road with
    // itself.
    ASSERT_GE(page.size(), recodio::PageStream::kLargePage);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.htm"));
    writeBytes(path, page);
    const recodio::RewritePlan whole = recodio::CharsetRewrite::convert(page);
    PageSaver saver;
    const recodio::PageConversion::Outcome outcome = recodio::PageConversion::run(
        path, &saver, [&](const PageReader::Stamp& stamp, const QByteArray& bytes) {
            // Stages under the stamp handed in, not a fresh one, so a change made since run() read
            // the page can still be noticed.
            saver.stage(path, stamp, bytes);
        });
    EXPECT_EQ(outcome.plan.branch, whole.branch);
    // The command line's check, which decides without saving, says what the conversion does.
    const recodio::PageConversion::Outcome checked =
        recodio::PageConversion::run(path, nullptr, {});
    // Both runs come before the commit and see the old bytes; after it, a converted page would
    // count as already UTF-8.
    EXPECT_EQ(checked.plan.branch, whole.branch);
    EXPECT_TRUE(saver.commit().isEmpty());
    const QByteArray after = readBytes(path);
    if (whole.rewrites()) {
        // Compared inside EXPECT_TRUE, so a failure does not print two pages of 4 MB.
        EXPECT_TRUE(after == whole.saved);
        // A second run keeps what the first made.
        EXPECT_EQ(recodio::CharsetRewrite::convert(after).branch,
                  recodio::RewriteBranch::AlreadyUtf8);
    } else {
        EXPECT_TRUE(after == page);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Saving, LargePages,
    ::testing::Values(
        LargeCase{"ShiftJisWithXmlDeclaration", [] { return largeText(kLargeHead, "CP932"); }},
        LargeCase{"Utf8UnderShiftJisLabel", [] { return largeText(kLargeHead, "UTF-8"); }},
        LargeCase{"BadByteAtTheEnd",
                  []() -> QByteArray { return largeText(kLargeHead, "CP932") + "\x82"; }},
        LargeCase{"EmptyValue",
                  [] { return largeText(QStringLiteral("<meta charset=\"\">\n"), "CP932"); }},
        // An XML declaration whose end lies past the first megabyte of the page.
        LargeCase{"XmlDeclarationEndsFarDown",
                  [] {
                      // 1100 * 1024 spaces are 1,126,400 bytes, past the 1,048,576 of a megabyte,
                      // before the declaration closes.
                      return largeText(
                          QStringLiteral("<?xml version=\"1.0\" encoding=\"Shift_JIS\" "
                                         "charset=\"Shift_JIS\"") +
                              QString(1100 * 1024, u' ') + QStringLiteral("?>\n"),
                          "CP932");
                  }},
        LargeCase{"ValueAcrossAPieceBoundary",
                  [] {
                      // The filler ends 12 bytes short of 1 MiB, so "<meta charse" lies before
                      // that mark and the rest of the declaration after it.
                      return largeText(QString(1024 * 1024 - 12, u'x') +
                                           QStringLiteral("<meta charset=\"Shift_JIS\">\n"),
                                       "CP932");
                  }},
        LargeCase{"NulInTheMiddle",
                  [] {
                      QByteArray b = largeText(kLargeHead, "CP932");
                      // Overwrites a byte, so the size stays the same. Code that took the page for
                      // a C string would stop here, half way.
                      b[b.size() / 2] = '\0';
                      return b;
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace
{

// A network client's answers to the rename that puts a page in place.
class NetworkClientSaver : public PageSaver
{
public:
    // The first answer removes the page and reports busy, once; the second reports success and
    // does nothing.
    enum Answer { RemovesThenBusyOnce, LiesAboutIt } answer = RemovesThenBusyOnce;

protected:
    int renameTemporary(int folder, const char* temporary, const char* page) override
    {
        ++m_renames;
        // The page keeps its old bytes and the temporary is still there, which the return value
        // does not tell.
        if (answer == LiesAboutIt)
            return 0;
        if (m_renames == 1) {
            ::unlinkat(folder, page, 0);
            // The page is already gone at this point: a caller that gave up on EBUSY would leave
            // nothing under its name.
            errno = EBUSY;
            return -1;
        }
        return PageSaver::renameTemporary(folder, temporary, page);
    }

private:
    int m_renames = 0;
};

struct RenameCase {
    const char* name;
    NetworkClientSaver::Answer answer;
    bool streamed;
    // What the page must hold after the commit.
    const char* left;
    bool failed;
};

class PageRename : public ::testing::TestWithParam<RenameCase>
{
protected:
    QTemporaryDir m_dir;
};

} // namespace

// A page is never left missing or holding other bytes than the ones written, without a word.
TEST_P(PageRename, ThePageHoldsItsNewBytesOrTheFailureIsListed)
{
    const RenameCase c = GetParam();
    const QString page = m_dir.filePath("a.htm");
    writeBytes(page, "old page");
    NetworkClientSaver saver;
    saver.answer = c.answer;
    const PageReader::Page read = PageReader::read(page);
    if (c.streamed) {
        ASSERT_EQ(
            saver.stageStream(page, read.stamp,
                              [](int fd) { return platform::posix_io::writeAll(fd, "new page"); }),
            PageSaver::Streamed::Staged);
    } else {
        saver.stage(page, read.stamp, "new page");
    }
    const QList<PageSaver::Failure> failures = saver.commit();
    EXPECT_EQ(failures.size(), c.failed ? 1 : 0);
    // "old page" and "new page" are both 8 bytes long, so the size alone could not tell a lost
    // rename from a real one.
    EXPECT_EQ(readBytes(page), QByteArray(c.left));
    // Holds for the failed cases too: the temporary must go even when its page was not replaced.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.htm"});
}

// Each of the two answers is tried with bytes staged whole and with bytes streamed, as both must
// end alike.
INSTANTIATE_TEST_SUITE_P(
    Clients, PageRename,
    ::testing::Values(
        RenameCase{"RemovedThenBusy", NetworkClientSaver::RemovesThenBusyOnce, false, "new page",
                   false},
        RenameCase{"RemovedThenBusyStreamed", NetworkClientSaver::RemovesThenBusyOnce, true,
                   "new page", false},
        RenameCase{"LiesAboutIt", NetworkClientSaver::LiesAboutIt, false, "old page", true},
        RenameCase{"LiesAboutItStreamed", NetworkClientSaver::LiesAboutIt, true, "old page", true}),
    [](const auto& info) { return std::string(info.param.name); });
