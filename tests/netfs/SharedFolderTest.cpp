// SPDX-License-Identifier: GPL-3.0-or-later
// What a class folder on a school file server does when two PCs use it at once, measured on the
// network file systems themselves (tests/netfs/netfs-up): the facts the programs must cope with.
// Each case asserts only what these file systems do every time.

#include "platform/FileSystem.h"
#include "platform/FileSystemKind.h"
#include "tests/support/NetworkFileSystems.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using testing_support::NetworkFileSystem;
namespace fs = std::filesystem;

constexpr long fuseSuperMagic = 0x65735546;

// What each file system does, as measured; the cases below hold each file system to its row.
struct Behaviour {
    int renameOverTargetWhileSourceOpen; // errno, 0 for success
    bool targetSurvivesFailedRename;
    int symlinkError;
    int hardLinkError;
    bool chmodReachesServer;
    bool reportsDiskSize;
    bool listingShowsOtherPcsNewFileAtOnce;
    int exclusiveCreateLoserError; // 0: both PCs may "win" the same exclusive create
};

Behaviour behaviourOf(NetworkFileSystem fileSystem)
{
    switch (fileSystem) {
    case NetworkFileSystem::Smbnetfs:
        return {EBUSY, false, ENOSYS, EPERM, false, false, true, 0};
    case NetworkFileSystem::Sshfs:
        return {0, true, 0, 0, true, true, false, EPERM};
    }
    return {};
}

std::string bytesOf(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    ASSERT_TRUE(out) << path;
}

// errno of a call that returns -1 on failure, 0 on success.
int errorOf(int result)
{
    return result == -1 ? errno : 0;
}

std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

bool listed(const fs::path& folder, const std::string& name)
{
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename() == name)
            return true;
    }
    return false;
}

class SharedFolderTest : public testing_support::NetworkFolderTest
{
protected:
    Behaviour expected() const { return behaviourOf(GetParam()); }
};

TEST_P(SharedFolderTest, FileWrittenByOnePcReadsByteForByteOnTheOtherAndOnTheServer)
{
    // Sizes around FUSE's and the protocols' block sizes; a Japanese name as pupils give works.
    const std::size_t sizes[] = {0, 1, 4095, 4097, 65536 + 3, 1 << 20};
    for (const auto size : sizes) {
        SCOPED_TRACE(size);
        const std::string name = "さくひん" + std::to_string(size) + ".mwx";
        const auto bytes = patterned(size);
        write(pcA() / name, bytes);
        EXPECT_EQ(bytesOf(pcB() / name), bytes);
        EXPECT_EQ(bytesOf(server() / name), bytes);
    }
}

// The bytes of path read with read() alone, after an fstat() of the open file when asked.
std::string readWithPosix(const fs::path& path, bool fstatFirst)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd == -1)
        return "(cannot open: " + std::string(std::strerror(errno)) + ")";
    struct stat info = {};
    if (fstatFirst)
        ::fstat(fd, &info);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return bytes;
}

// Each mount keeps a file's size for a while (FUSE's attribute timeout, a second): read() on PC B
// of a file PC A has just made longer stops at the old size until then, though the bytes it gives
// are the new ones. An fstat() of the open file first mostly fetches the new size, but not always
// (sshfs, under load). Only the new file in whole, within seconds, is certain.
TEST_P(SharedFolderTest, FileMadeLongerByOnePcReadsWholeOnTheOtherWithinSeconds)
{
    const std::string longer = "second, longer than the first";
    for (const bool fstatFirst : {false, true}) {
        SCOPED_TRACE(fstatFirst ? "fstat first" : "read alone");
        write(pcA() / "memo.txt", "first");
        ASSERT_EQ(readWithPosix(pcB() / "memo.txt", fstatFirst), "first");
        write(pcA() / "memo.txt", longer);
        std::string read;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while ((read = readWithPosix(pcB() / "memo.txt", fstatFirst)) != longer &&
               std::chrono::steady_clock::now() < until) {
            EXPECT_EQ(read, longer.substr(0, 5)) << "neither the whole file nor its old size";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(read, longer);
    }
}

TEST_P(SharedFolderTest, RenameOverTargetWhileSourceIsStillOpen)
{
    write(pcA() / "work.mwx", "old");
    const auto temporary = pcA() / "work.mwx.tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    const int error = errorOf(::rename(temporary.c_str(), (pcA() / "work.mwx").c_str()));
    ::close(fd);

    EXPECT_EQ(error, expected().renameOverTargetWhileSourceOpen) << std::strerror(error);
    if (error == 0) {
        EXPECT_EQ(bytesOf(server() / "work.mwx"), "new");
    } else {
        // The failed rename has already removed the target on the server: the old work is gone.
        EXPECT_EQ(fs::exists(server() / "work.mwx"), expected().targetSurvivesFailedRename);
        EXPECT_EQ(bytesOf(server() / "work.mwx.tmp"), "new");
    }
}

TEST_P(SharedFolderTest, RenameOverTargetOnceSourceIsClosedReplacesItForTheOtherPc)
{
    write(pcA() / "work.mwx", "old");
    ASSERT_EQ(bytesOf(pcB() / "work.mwx"), "old");
    write(pcA() / "work.mwx.tmp", "new");
    ASSERT_EQ(errorOf(::rename((pcA() / "work.mwx.tmp").c_str(), (pcA() / "work.mwx").c_str())), 0)
        << std::strerror(errno);
    EXPECT_EQ(bytesOf(server() / "work.mwx"), "new");
    EXPECT_FALSE(fs::exists(server() / "work.mwx.tmp"));
    EXPECT_EQ(bytesOf(pcB() / "work.mwx"), "new");
}

TEST_P(SharedFolderTest, ExclusiveCreateOfFileTheOtherPcMadeFailsWithExist)
{
    write(pcA() / "lock", "A");
    const int fd = ::open((pcB() / "lock").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    const int error = fd == -1 ? errno : 0;
    if (fd != -1)
        ::close(fd);
    EXPECT_EQ(error, EEXIST) << std::strerror(error);
    EXPECT_EQ(bytesOf(server() / "lock"), "A");
}

// Both PCs create the same new name with O_EXCL at the same moment, round after round.
TEST_P(SharedFolderTest, ExclusiveCreateAtTheSameMomentFromTwoPcs)
{
    constexpr int rounds = 30;
    int bothWon = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string name = "lock" + std::to_string(round);
        int errors[2] = {-1, -1};
        std::atomic<int> ready{0};
        auto create = [&](const fs::path& folder, int pc) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            errors[pc] = fd == -1 ? errno : 0;
            if (fd != -1) {
                const char mark = pc == 0 ? 'A' : 'B';
                (void)!::write(fd, &mark, 1);
                ::close(fd);
            }
        };
        std::thread a(create, pcA(), 0);
        std::thread b(create, pcB(), 1);
        a.join();
        b.join();
        SCOPED_TRACE(name);
        EXPECT_TRUE(errors[0] == 0 || errors[1] == 0) << "neither PC created it";
        if (errors[0] == 0 && errors[1] == 0) {
            ++bothWon;
            continue;
        }
        const int loser = errors[0] == 0 ? errors[1] : errors[0];
        // The loser learns either from its own lookup (EEXIST) or from the server's refusal, which
        // sshfs reports as EPERM.
        EXPECT_TRUE(loser == EEXIST || loser == expected().exclusiveCreateLoserError)
            << std::strerror(loser);
        EXPECT_EQ(bytesOf(server() / name), errors[0] == 0 ? "A" : "B");
    }
    if (expected().exclusiveCreateLoserError != 0) {
        EXPECT_EQ(bothWon, 0) << "an exclusive create succeeded on both PCs";
    } else {
        EXPECT_GT(bothWon, 0) << "smbnetfs made an exclusive create exclusive in every round";
    }
}

TEST_P(SharedFolderTest, SymbolicAndHardLinks)
{
    write(pcA() / "work.mwx", "w");
    EXPECT_EQ(errorOf(::symlink("work.mwx", (pcA() / "symbolic").c_str())),
              expected().symlinkError);
    EXPECT_EQ(errorOf(::link((pcA() / "work.mwx").c_str(), (pcA() / "hard").c_str())),
              expected().hardLinkError);
}

TEST_P(SharedFolderTest, ChmodSucceedsButReachesOnlySomeServers)
{
    write(pcA() / "work.mwx", "w");
    ASSERT_EQ(errorOf(::chmod((pcA() / "work.mwx").c_str(), 0600)), 0) << std::strerror(errno);
    struct stat onServer = {};
    ASSERT_EQ(::stat((server() / "work.mwx").c_str(), &onServer), 0);
    EXPECT_EQ((onServer.st_mode & 0777) == 0600, expected().chmodReachesServer)
        << std::oct << (onServer.st_mode & 0777);
}

TEST_P(SharedFolderTest, FsyncSucceeds)
{
    const auto path = pcA() / "work.mwx";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(::write(fd, "saved", 5), 5);
    EXPECT_EQ(errorOf(::fsync(fd)), 0) << std::strerror(errno);
    EXPECT_EQ(errorOf(::fdatasync(fd)), 0) << std::strerror(errno);
    ::close(fd);
    EXPECT_EQ(bytesOf(server() / "work.mwx"), "saved");
}

// Both are FUSE mounts; smbnetfs reports a disk of no size with nothing free, so free space on it
// says nothing about whether a copy fits.
TEST_P(SharedFolderTest, FileSystemTypeAndSize)
{
    struct statfs info = {};
    ASSERT_EQ(::statfs(pcA().c_str(), &info), 0) << std::strerror(errno);
    EXPECT_EQ(static_cast<long>(info.f_type), fuseSuperMagic) << std::hex << info.f_type;
    EXPECT_EQ(info.f_blocks > 0, expected().reportsDiskSize) << info.f_blocks;
    if (!expected().reportsDiskSize) {
        EXPECT_EQ(info.f_bavail, 0u);
    }
}

// A FUSE mount hears of no change made elsewhere: a watch on PC B's folder stays silent while PC A
// writes into it, though a watch on PC A's own mount hears PC A.
TEST_P(SharedFolderTest, InotifyHearsOnlyChangesMadeThroughTheSameMount)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const uint32_t events = IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY | IN_DELETE;
    const int onB = ::inotify_add_watch(fd, pcB().c_str(), events);
    const int onA = ::inotify_add_watch(fd, pcA().c_str(), events);
    ASSERT_GE(onB, 0) << std::strerror(errno);
    ASSERT_GE(onA, 0) << std::strerror(errno);
    write(pcA() / "new.mwx", "w");
    ASSERT_TRUE(fs::exists(pcB() / "new.mwx"));

    bool heardOnA = false;
    bool heardOnB = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < until) {
        pollfd waiting = {fd, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        alignas(inotify_event) char buffer[4096];
        const auto length = ::read(fd, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            heardOnA = heardOnA || event->wd == onA;
            heardOnB = heardOnB || event->wd == onB;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(fd);
    EXPECT_TRUE(heardOnA);
    EXPECT_FALSE(heardOnB);
}

// sshfs keeps a folder's listing for a while (dcache_timeout, 20 s by default): a work another PC
// has just saved is there to open by name but missing from the listing.
TEST_P(SharedFolderTest, ListingOfTheOtherPcsNewFile)
{
    ASSERT_FALSE(listed(pcB(), "new.mwx"));
    write(pcA() / "new.mwx", "w");
    EXPECT_TRUE(fs::exists(pcB() / "new.mwx"));
    EXPECT_EQ(listed(pcB(), "new.mwx"), expected().listingShowsOtherPcsNewFileAtOnce);
}

// Where the client keeps listings, a renewed listing shows what the other PC has just added and
// no longer what it has just removed; nothing is left of the file made for it.
TEST_P(SharedFolderTest, ARenewedListingIsTheFolderAsItIsNow)
{
    const QString onB = QString::fromStdString(pcB().string());
    EXPECT_EQ(platform::fileSystemKindOf(onB).keepsListings,
              !expected().listingShowsOtherPcsNewFileAtOnce);
    write(pcA() / "gone.mwx", "w");
    platform::FileSystem files;
    ASSERT_TRUE(files.renewListing(onB));
    ASSERT_TRUE(listed(pcB(), "gone.mwx"));
    write(pcA() / "new.mwx", "w");
    ASSERT_EQ(::unlink((pcA() / "gone.mwx").c_str()), 0);
    ASSERT_TRUE(files.renewListing(onB));
    EXPECT_TRUE(listed(pcB(), "new.mwx"));
    EXPECT_FALSE(listed(pcB(), "gone.mwx"));
    std::vector<std::string> left;
    for (const fs::directory_entry& entry : fs::directory_iterator(server()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"new.mwx"});
}

INSTANTIATE_TEST_SUITE_P(, SharedFolderTest,
                         ::testing::ValuesIn(testing_support::networkFileSystems()),
                         testing_support::networkFileSystemName);

} // namespace
