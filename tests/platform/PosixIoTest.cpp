// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PosixIo.h"
#include "platform/FileStamp.h"
#include "platform/FolderListings.h"
#include "platform/UniqueFd.h"
#include "tests/support/Fakes.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

using namespace platform;
namespace io = platform::posix_io;
using testing_support::writeBytes;

namespace
{

// The letters repeat every 26 bytes, so a piece that is lost, doubled or read from a wrong offset
// shows up in a comparison, unless it is shifted by a multiple of 26.
QByteArray pattern(qsizetype size)
{
    // The bytes may start uninitialized because the loop below sets each one.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// A file of bytes in a temporary folder, opened for reading.
struct ReadFixture {
    // Removes the folder and the file when the fixture goes, so the fixture has to outlive the
    // calls to open().
    QTemporaryDir tmp;
    explicit ReadFixture(const QByteArray& bytes) { writeBytes(tmp.path() + "/f", bytes); }
    // The caller owns the descriptor, which is -1 on failure; the tests hand it to a UniqueFd.
    int open() const { return ::open(QFile::encodeName(tmp.path() + "/f").constData(), O_RDONLY); }
};

} // namespace

TEST(PosixIoWriteAll, GoesOnAfterShortAndInterruptedWritesAndStopsAtFailures)
{
    // Each call takes at most 3 bytes; the first is interrupted.
    QByteArray written;
    int calls = 0;
    // The largest piece offered in one call, to check it against the limit of 16 passed below.
    qint64 largest = 0;
    const io::WriteCall shortWrites = [&](int, const char* data, size_t size) -> ssize_t {
        largest = std::max(largest, qint64(size));
        if (calls++ == 0) {
            errno = EINTR;
            return -1;
        }
        // Taking fewer bytes than offered makes writeAll go on from the count returned, not from
        // the end of the piece. For 100 bytes that is 33 calls of 3 and one of 1, after the
        // interrupted one.
        const size_t n = std::min<size_t>(size, 3);
        written.append(data, qsizetype(n));
        return ssize_t(n);
    };
    const QByteArray bytes = pattern(100);
    ASSERT_TRUE(io::writeAll(-1, bytes.constData(), bytes.size(), shortWrites, 16));
    EXPECT_EQ(written, bytes);
    EXPECT_EQ(largest, 16);

    struct Case {
        const char* what;
        ssize_t result;
        int error;
        int expectedErrno;
    };
    for (const Case& c : {
             // A write that returns 0 sets no error by itself, so writeAll has to supply ENOSPC;
             // otherwise the caller would see a failure with errno 0.
             Case{"nothing taken: a full disk", 0, 0, ENOSPC},
             Case{"an error", -1, EIO, EIO},
             Case{"no room", -1, ENOSPC, ENOSPC},
         }) {
        int tries = 0;
        const io::WriteCall failing = [&](int, const char*, size_t) -> ssize_t {
            ++tries;
            // Set on each call, even to 0, so that the ENOSPC of the first row can come only from
            // writeAll.
            errno = c.error;
            return c.result;
        };
        errno = 0;
        EXPECT_FALSE(io::writeAll(-1, bytes.constData(), bytes.size(), failing)) << c.what;
        EXPECT_EQ(errno, c.expectedErrno) << c.what;
        // Unlike EINTR, these results end the writing at once; a retry on a full disk could go on
        // forever.
        EXPECT_EQ(tries, 1) << c.what;
    }
    // With nothing to write the result is success, even though this call would fail if it were
    // made.
    EXPECT_TRUE(io::writeAll(-1, "", 0, [](int, const char*, size_t) -> ssize_t { return -1; }));
}

TEST(PosixIoReadFullyAt, ReadsTheRangeWithoutMovingThePositionAndRefusesAShortFile)
{
    const QByteArray bytes = pattern(5000);
    const ReadFixture file(bytes);
    const UniqueFd fd(file.open());
    ASSERT_GE(fd.get(), 0);
    QByteArray got(1000, '\0');
    // 1000 bytes from 4000 end exactly at the file's 5000, the last range that can be filled.
    ASSERT_TRUE(io::readFullyAt(fd.get(), got.data(), got.size(), 4000));
    EXPECT_EQ(got, bytes.mid(4000));
    // The position is still at the start, so positioned reads do not disturb other reads on the
    // same descriptor.
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
    errno = 0;
    // From 4001 only 999 bytes are left. Reaching the end is no error to the system, so
    // readFullyAt reports the short file as EIO itself.
    EXPECT_FALSE(io::readFullyAt(fd.get(), got.data(), got.size(), 4001));
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(io::readFullyAt(-1, got.data(), 1, 0));
    EXPECT_EQ(errno, EBADF);
}

TEST(PosixIoReadToEnd, ReadsWholeFilesWhateverTheFirstGuessAndStopsPastTheLimit)
{
    struct Case {
        qsizetype size;
        // The size of the buffer on entry. It is only a guess: the buffer grows if the file is
        // longer and is cut if it is shorter.
        qsizetype guess;
        qint64 limit;
        // For a limit of 5000, files of 5001 and of 200000 bytes both give 5001: one byte past the
        // limit is enough to tell that the file is too long.
        qint64 expected; // limit + 1 says the file goes on
    };
    constexpr qint64 kNoLimit = std::numeric_limits<qint64>::max();
    for (const Case& c : {
             Case{0, 0, kNoLimit, 0},
             Case{0, 10, kNoLimit, 0},
             Case{5000, 0, kNoLimit, 5000},
             Case{5000, 5001, kNoLimit, 5000},
             Case{200000, 1, kNoLimit, 200000}, // grown more than once
             Case{5000, 9000, 5000, 5000},
             Case{5001, 5001, 5000, 5001},
             Case{200000, 100, 5000, 5001},
         }) {
        const QByteArray bytes = pattern(c.size);
        const ReadFixture file(bytes);
        const UniqueFd fd(file.open());
        // Filled with x so that any part of the guess left over after the read would spoil the
        // comparison; with a guess of 9000 and a file of 5000, the last 4000 must go.
        QByteArray data(c.guess, 'x');
        const qint64 got = io::readToEnd(fd.get(), data, c.limit);
        EXPECT_EQ(got, c.expected) << c.size << " " << c.guess << " " << c.limit;
        EXPECT_EQ(data, bytes.left(c.expected)) << c.size << " " << c.guess << " " << c.limit;
    }
    QByteArray data;
    errno = 0;
    EXPECT_EQ(io::readToEnd(-1, data, 10), -1);
    EXPECT_EQ(errno, EBADF);
}

namespace
{

// Atomic because a signal handler changes it; SetUp sets it back to zero for each test.
std::atomic<int> g_signals{0};

void countSignal(int)
{
    ++g_signals;
}

// A pipe whose other end another thread serves after interrupting this one with a signal
// installed without SA_RESTART, so that the blocked call fails with EINTR.
class InterruptedPipe : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::pipe(m_fds), 0);
        // The empty braces zero sa_flags, which leaves SA_RESTART off. With it the kernel would
        // resume the call itself and the retry would never be exercised.
        struct sigaction action {
        };
        action.sa_handler = countSignal;
        ::sigemptyset(&action.sa_mask);
        ASSERT_EQ(::sigaction(SIGUSR1, &action, &m_old), 0);
        g_signals = 0;
    }
    // The thread is joined before the old action comes back: a SIGUSR1 arriving under the default
    // action would end the whole program. Joining also comes before closing, since the thread may
    // still use the pipe.
    void TearDown() override
    {
        if (m_other.joinable())
            m_other.join();
        ::sigaction(SIGUSR1, &m_old, nullptr);
        for (const int fd : m_fds) {
            // -1 marks an end that was never opened or that the test has closed itself.
            if (fd >= 0)
                ::close(fd);
        }
    }
    // Interrupts this thread once it is blocked, then does then.
    void interruptThen(std::function<void()> then)
    {
        // Taken here and not inside the lambda, where it would name the new thread instead of the
        // one to interrupt.
        const pthread_t self = ::pthread_self();
        m_other = std::thread([self, then = std::move(then)] {
            // Gives the test time to enter its blocking call.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::pthread_kill(self, SIGUSR1);
            // Gives the interrupted call time to fail and be made again before the other end is
            // served.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            then();
        });
    }
    int m_fds[2] = {-1, -1};
    struct sigaction m_old {
    };
    std::thread m_other;
};

} // namespace

TEST_F(InterruptedPipe, AReadIsRetried)
{
    const int writeEnd = m_fds[1];
    // Only this write lets the retried read return; until then the pipe is empty.
    interruptThen([writeEnd] { ASSERT_EQ(::write(writeEnd, "abc", 3), 3); });
    char buffer[8] = {};
    const ssize_t n = io::readSome(m_fds[0], buffer, sizeof buffer);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(QByteArray(buffer, 3), "abc");
    // Shows that the signal did arrive, so the result did not come from an undisturbed read.
    EXPECT_EQ(g_signals, 1);
}

TEST_F(InterruptedPipe, AWriteIsRetried)
{
    // A full pipe: the write blocks before it takes a byte, until the other end reads.
    const int room = ::fcntl(m_fds[1], F_GETPIPE_SZ);
    ASSERT_GT(room, 0);
    const QByteArray full = pattern(room);
    // The pipe is empty, so its whole capacity fits without blocking; the next byte will not.
    ASSERT_EQ(::write(m_fds[1], full.constData(), size_t(room)), room);
    const QByteArray bytes = "the rest";
    QByteArray received;
    const int readEnd = m_fds[0];
    // received is shared by reference, so this thread must leave it alone until the join below.
    // The size is worked out now and copied.
    interruptThen([&received, readEnd, size = full.size() + bytes.size()] {
        char buffer[4096];
        while (received.size() < size) {
            const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
            if (n <= 0)
                return;
            received.append(buffer, n);
        }
    });
    // The result is kept and checked later, so that a failure still closes the pipe and joins the
    // reader.
    const bool written = io::writeAll(m_fds[1], bytes);
    // The end of the pipe lets the reader stop, whatever was written.
    ::close(m_fds[1]);
    // Keeps TearDown from closing the same number a second time.
    m_fds[1] = -1;
    m_other.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, full + bytes);
    EXPECT_EQ(g_signals, 1);
}

TEST(FileStamps, ARewriteChangesTheStampAndAMissingFileHasNone)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/page.html";
    writeBytes(path, "old");
    const FileStamp before = stampOf(path);
    EXPECT_EQ(before.size, 3);
    EXPECT_EQ(stampOf(path), before);
    // The same size, rewritten within the same second: the times in nanoseconds differ.
    writeBytes(path, "new");
    // The first entry leaves the access time as it is; the second sets the modification time to a
    // fixed value with a nanosecond part.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 123}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const FileStamp after = stampOf(path);
    EXPECT_NE(after, before);
    EXPECT_EQ(after.mtimeSec, 1'000'000'000);
    EXPECT_EQ(after.mtimeNsec, 123);
    // A missing file gives the default stamp, so it can be compared like any other.
    EXPECT_EQ(stampOf(tmp.path() + "/missing"), FileStamp{});
}

TEST(FolderNames, FindsTheExactNameFirstThenOneOfAnyCase)
{
    QTemporaryDir tmp;
    // Two of the names differ only in case, so the temporary folder must be on a case-sensitive
    // file system.
    for (const char* name : {"Sea.JPG", "sea.jpg", "かめ.MWX"})
        writeBytes(tmp.path() + '/' + QString::fromUtf8(name), "x");
    FolderNames names(tmp.path());
    struct Case {
        const char* asked;
        const char* found; // empty: none
    };
    for (const Case& c : {
             Case{"Sea.JPG", "Sea.JPG"},
             Case{"sea.jpg", "sea.jpg"},
             Case{"かめ.mwx", "かめ.MWX"},
             Case{"うみ.mwx", ""},
             Case{".", ""},
         }) {
        EXPECT_EQ(names.find(QString::fromUtf8(c.asked)), QString::fromUtf8(c.found)) << c.asked;
    }
    // No such file is written: add() alone makes the name known, and it is then found in any case
    // with the spelling it was added in.
    names.add("Umi.txt");
    EXPECT_EQ(names.find("UMI.TXT"), "Umi.txt");
    // A folder that cannot be read acts as an empty one.
    EXPECT_EQ(FolderNames(tmp.path() + "/missing").find("sea.jpg"), QString());
}
