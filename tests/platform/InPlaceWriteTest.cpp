// SPDX-License-Identifier: GPL-3.0-or-later
// Writes in place of both programs (the platform's own, Recodio's page saver, Gallerio's file
// system) killed at each step and at random moments, and on a full disk: once the next run has
// recovered, the file is wholly old or wholly new, and its other name sees the same bytes.
#include "platform/InPlaceWrite.h"
#include "converter/CommandLine.h"
#include "converter/HtmlFolder.h"
#include "converter/PageReader.h"
#include "converter/PageSaver.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/WriterMark.h"
#include "tests/support/Fakes.h"
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::InPlaceOptions;
using platform::InPlaceStep;
using testing_support::readBytes;
using testing_support::writeBytes;

namespace
{

enum class Road { Platform, Recodio, Gallerio };
// Why the file is written in place: a second hard link, or a folder that takes no new file.
enum class Place { HardLink, ReadOnlyFolder };

const char* nameOf(Road road)
{
    switch (road) {
    case Road::Platform:
        return "platform";
    case Road::Recodio:
        return "recodio";
    case Road::Gallerio:
        return "gallerio";
    }
    return "";
}

const char* nameOf(InPlaceStep step)
{
    switch (step) {
    case InPlaceStep::BackupOpened:
        return "BackupOpened";
    case InPlaceStep::BackupWritten:
        return "BackupWritten";
    case InPlaceStep::BackupPlaced:
        return "BackupPlaced";
    case InPlaceStep::Chunk:
        return "Chunk";
    case InPlaceStep::Synced:
        return "Synced";
    case InPlaceStep::Done:
        return "Done";
    }
    return "";
}

// The uid a child takes so that a read-only folder refuses it, as it does every pupil (root
// writes anywhere).
constexpr uid_t kNobody = 65534;

class HookedFileSystem : public platform::FileSystem
{
public:
    explicit HookedFileSystem(InPlaceOptions options) : m_options(std::move(options)) {}

protected:
    InPlaceOptions inPlaceOptions() const override { return m_options; }

private:
    InPlaceOptions m_options;
};

// One write as each program makes it; throws as it does.
void writeBy(Road road, const QString& file, const QByteArray& bytes, const InPlaceOptions& options)
{
    switch (road) {
    case Road::Platform:
        platform::writeInPlace(file, bytes, options);
        break;
    case Road::Recodio: {
        recodio::PageSaver saver;
        saver.setInPlaceOptions(options);
        const recodio::PageReader::Page page = recodio::PageReader::read(file);
        saver.stage(file, page.stamp, bytes);
        if (!saver.commit().isEmpty())
            throw platform::FileError("commit");
        break;
    }
    case Road::Gallerio: {
        HookedFileSystem files(options);
        files.writeFile(file, bytes);
        break;
    }
    }
}

QByteArray pattern(char seed, int size)
{
    QByteArray out(size, '\0');
    for (int i = 0; i < size; ++i)
        out[i] = char(seed + i * 13 + i / 4091);
    return out;
}

struct Trial {
    Road road;
    Place place;
};

class InPlaceTrials : public ::testing::TestWithParam<Trial>
{
protected:
    QTemporaryDir tmp;
    QString folder;
    QString file;
    QString link;  // the second name of a hard-linked file
    QString state; // XDG_STATE_HOME of the children: the backup store lies below it
    QString store;
    const QByteArray oldBytes = pattern('o', 2500000);
    const QByteArray newBytes = pattern('n', 3300000);
    int round = 0;

    void SetUp() override
    {
        state = tmp.path() + "/state";
        store = state + "/in-place-backups";
        QDir().mkpath(state);
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    }
    void TearDown() override
    {
        qunsetenv("XDG_STATE_HOME");
        // Give the folders back to their owner so that the temporary folder can go.
        QDirIterator it(tmp.path(), QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            QFile::setPermissions(it.next(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
    }

    bool asRoot() const { return ::geteuid() == 0; }

    // A fresh folder holding the old file.
    void prepare()
    {
        folder = tmp.path() + QStringLiteral("/t%1").arg(++round);
        file = folder + "/page.htm";
        QDir().mkpath(folder);
        writeBytes(file, oldBytes);
        link.clear();
        if (GetParam().place == Place::HardLink) {
            link = tmp.path() + QStringLiteral("/link%1.htm").arg(round);
            ASSERT_EQ(
                ::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()),
                0);
        } else {
            if (asRoot()) {
                // The pupil reaches the folder through the test's own.
                QFile::setPermissions(tmp.path(), QFile::permissions(tmp.path()) |
                                                      QFileDevice::ExeOther |
                                                      QFileDevice::ReadOther);
                for (const QString& path : {folder, file, state})
                    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
            }
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther);
        }
    }

    // The child's side: privileges as a pupil's where the folder must refuse it.
    void becomePupil() const
    {
        if (GetParam().place == Place::ReadOnlyFolder && asRoot()) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(5);
        }
    }

    // Runs the write in a child, killed at the n-th time it reaches step (or never with n = 0).
    // True when it was killed; exitCode receives its code otherwise.
    bool runKilledAt(InPlaceStep step, int n, int* exitCode = nullptr)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            becomePupil();
            int seen = 0;
            InPlaceOptions options;
            options.observer = [&](InPlaceStep s) {
                if (n > 0 && s == step && ++seen == n)
                    ::raise(SIGKILL);
            };
            try {
                writeBy(GetParam().road, file, newBytes, options);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (exitCode)
            *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return WIFSIGNALED(status);
    }

    // What the next run does.
    int recover() const
    {
        return platform::recoverInPlaceWrites(folder) + platform::recoverStoredInPlaceWrites(store);
    }

    static QStringList backupsIn(const QString& path)
    {
        QStringList out;
        for (const QString& name : QDir(path).entryList(QDir::Files | QDir::Hidden)) {
            if (platform::isInPlaceBackupName(QFile::encodeName(name)))
                out << name;
        }
        return out;
    }

    void expectOldOrNew(const std::string& trial) const
    {
        const QByteArray now = readBytes(file);
        EXPECT_TRUE(now == oldBytes || now == newBytes)
            << trial << ": " << now.size() << " bytes, neither old nor new";
        if (!link.isEmpty()) {
            struct stat a {
            }, b{};
            ::stat(QFile::encodeName(file).constData(), &a);
            ::stat(QFile::encodeName(link).constData(), &b);
            EXPECT_EQ(a.st_ino, b.st_ino) << trial << ": the link is broken";
        }
        EXPECT_TRUE(backupsIn(folder).isEmpty())
            << trial << ": " << backupsIn(folder).join(' ').toStdString();
        EXPECT_TRUE(backupsIn(store).isEmpty())
            << trial << ": " << backupsIn(store).join(' ').toStdString();
    }
};

TEST_P(InPlaceTrials, AWholeWriteKeepsTheInodeAndLeavesNoBackup)
{
    prepare();
    struct stat before {
    };
    ::stat(QFile::encodeName(file).constData(), &before);
    int code = -1;
    ASSERT_FALSE(runKilledAt(InPlaceStep::Done, 0, &code));
    EXPECT_EQ(code, 0);
    struct stat after {
    };
    ::stat(QFile::encodeName(file).constData(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readBytes(file), newBytes);
    if (!link.isEmpty()) {
        EXPECT_EQ(readBytes(link), newBytes);
    }
    expectOldOrNew("whole");
}

TEST_P(InPlaceTrials, AKillAtEveryStepLeavesOldOrNewOnceRecovered)
{
    int killed = 0;
    int tornBeforeRecovery = 0;
    for (const InPlaceStep step :
         {InPlaceStep::BackupOpened, InPlaceStep::BackupWritten, InPlaceStep::BackupPlaced,
          InPlaceStep::Chunk, InPlaceStep::Synced, InPlaceStep::Done}) {
        for (int n = 1; n < 10; ++n) {
            prepare();
            const std::string trial = std::string(nameOf(step)) + " #" + std::to_string(n);
            int code = -1;
            if (!runKilledAt(step, n, &code)) {
                EXPECT_EQ(code, 0) << trial;
                EXPECT_EQ(readBytes(file), newBytes) << trial;
                break;
            }
            ++killed;
            const QByteArray cut = readBytes(file);
            tornBeforeRecovery += cut != oldBytes && cut != newBytes;
            recover();
            expectOldOrNew(trial);
        }
    }
    EXPECT_GE(killed, 7);
    // The trial means something: some kills did leave a torn file for the recovery to mend.
    EXPECT_GT(tornBeforeRecovery, 0);
}

TEST_P(InPlaceTrials, AKillAtARandomMomentLeavesOldOrNewOnceRecovered)
{
    for (int i = 0; i < 8; ++i) {
        prepare();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            becomePupil();
            ::write(ready[1], "r", 1);
            // New bytes again and again, so that the kill meets every step.
            for (;;) {
                try {
                    writeBy(GetParam().road, file, newBytes, {});
                    writeBy(GetParam().road, file, oldBytes, {});
                } catch (const std::exception&) {
                    ::_exit(3);
                }
            }
        }
        ::close(ready[1]);
        char c = 0;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::usleep(useconds_t(QRandomGenerator::global()->bounded(5000, 80000)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        recover();
        expectOldOrNew("random #" + std::to_string(i));
    }
}

TEST_P(InPlaceTrials, ADiskFullHalfwayPutsTheOldBytesBackAtOnce)
{
    // The write call fails once a number of bytes went through, as a full disk does: in the
    // backup, or over the file.
    for (const qint64 allowed : {qint64(0), qint64(1000), qint64(2600000), qint64(4000000)}) {
        prepare();
        const pid_t child = ::fork();
        if (child == 0) {
            becomePupil();
            qint64 left = allowed;
            InPlaceOptions options;
            options.writeCall = [&](int fd, const char* data, size_t size) -> ssize_t {
                if (left <= 0) {
                    errno = ENOSPC;
                    return -1;
                }
                const ssize_t n = ::write(fd, data, size_t(std::min<qint64>(qint64(size), left)));
                left -= n;
                return n;
            };
            try {
                writeBy(GetParam().road, file, newBytes, options);
            } catch (const platform::FileError& e) {
                ::_exit(e.message().contains(QString::fromLocal8Bit(strerror(ENOSPC))) ? 3 : 4);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string trial = "after " + std::to_string(allowed) + " bytes";
        ASSERT_TRUE(WIFEXITED(status)) << trial;
        EXPECT_EQ(WEXITSTATUS(status), 3) << trial << ": not reported as a full disk";
        // Nothing for the next run to do: the old bytes are back already.
        EXPECT_EQ(readBytes(file), oldBytes) << trial;
        expectOldOrNew(trial);
    }
}

TEST_P(InPlaceTrials, WithoutAPlaceForTheBackupTheFileIsNotTouched)
{
    if (GetParam().place == Place::HardLink) {
        GTEST_SKIP() << "a folder that takes new files always takes the backup";
    }
    prepare();
    // The store cannot be made: a file stands where its folder would go.
    writeBytes(state + "/in-place-backups", "a file");
    if (asRoot()) {
        ASSERT_EQ(
            ::chown(QFile::encodeName(state + "/in-place-backups").constData(), kNobody, kNobody),
            0);
    }
    QFile::setPermissions(state, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    int code = -1;
    ASSERT_FALSE(runKilledAt(InPlaceStep::Done, 0, &code));
    EXPECT_EQ(code, 3) << "no error";
    EXPECT_EQ(readBytes(file), oldBytes);
    EXPECT_TRUE(backupsIn(folder).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Roads, InPlaceTrials,
                         ::testing::Values(Trial{Road::Platform, Place::HardLink},
                                           Trial{Road::Platform, Place::ReadOnlyFolder},
                                           Trial{Road::Recodio, Place::HardLink},
                                           Trial{Road::Recodio, Place::ReadOnlyFolder},
                                           Trial{Road::Gallerio, Place::HardLink},
                                           Trial{Road::Gallerio, Place::ReadOnlyFolder}),
                         [](const auto& info) {
                             return std::string(nameOf(info.param.road)) +
                                    (info.param.place == Place::HardLink ? "_hard_link"
                                                                         : "_read_only_folder");
                         });

// Backups of writers that may still be at work are not touched.
TEST(InPlaceRecovery, LeavesTheBackupsOfLiveAndForeignWritersAlone)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath("page.htm");
    writeBytes(file, "torn");
    // Backups in the format of a real one, made by a write that is killed after its backup.
    const pid_t child = ::fork();
    if (child == 0) {
        writeBytes(file, "old bytes");
        InPlaceOptions options;
        options.observer = [](InPlaceStep s) {
            if (s == InPlaceStep::Chunk)
                ::raise(SIGKILL);
        };
        platform::writeInPlace(file, "new bytes!", options);
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    QStringList backups;
    for (const QString& name : QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden)) {
        if (platform::isInPlaceBackupName(QFile::encodeName(name)))
            backups << name;
    }
    ASSERT_EQ(backups.size(), 1);
    const QString ended = backups.front();
    const QString mark = ended.section('~', 2, 2);
    ASSERT_EQ(mark.toLatin1(), platform::writer_mark::thisMachine());
    // The same backup as a live process of this machine and as another machine's would name it.
    const QString live = ended.section('~', 0, 0) + '~' + QString::number(::getppid()) + '~' +
                         mark + '~' + ended.section('~', 3);
    const QString foreign = ended.section('~', 0, 1) + "~0123456789ab~" + ended.section('~', 3);
    ASSERT_NE(platform::writer_mark::thisMachine(), QByteArray("0123456789ab"));
    QFile::rename(tmp.filePath(ended), tmp.filePath(foreign));
    QFile::copy(tmp.filePath(foreign), tmp.filePath(live));
    writeBytes(file, "torn");
    EXPECT_EQ(platform::recoverInPlaceWrites(tmp.path()), 0);
    EXPECT_EQ(readBytes(file), "torn");
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(foreign)));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(live)));
    // A day later the other machine's writer has surely given up.
    const timespec old[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(tmp.filePath(foreign)).constData(), old, 0);
    EXPECT_EQ(platform::recoverInPlaceWrites(tmp.path()), 1);
    EXPECT_EQ(readBytes(file), "old bytes");
}

// Recodio's next run, in the window or on the command line, puts a page that a killed run was
// writing in place back to whole before it reads it: the page is then converted as it was.
TEST(InPlaceRecovery, RecodiosNextRunPutsAKilledPageBackBeforeReadingIt)
{
    for (const bool window : {true, false}) {
        QTemporaryDir tmp;
        const QString page = tmp.filePath("site/a.htm");
        QByteArray old = "<meta charset=Shift_JIS\">\r\n";
        while (old.size() < 3000000)
            old += "<p>kame</p>\r\n";
        writeBytes(page, old);
        ASSERT_EQ(::link(QFile::encodeName(page).constData(),
                         QFile::encodeName(tmp.filePath("a-link.htm")).constData()),
                  0);
        const pid_t child = ::fork();
        if (child == 0) {
            InPlaceOptions options;
            options.observer = [](InPlaceStep s) {
                if (s == InPlaceStep::Chunk)
                    ::raise(SIGKILL);
            };
            writeBy(Road::Recodio, page, QByteArray(2000000, 'x'), options);
            ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
        ASSERT_NE(readBytes(page), old) << "the kill left the page whole";
        if (window) {
            EXPECT_EQ(recodio::HtmlFolder::list(platform::FileSystem(), tmp.filePath("site")),
                      QStringList{"a.htm"});
        } else {
            QString out;
            QString err;
            QTextStream outStream(&out);
            QTextStream errStream(&err);
            recodio::CommandLine command(outStream, errStream, false);
            command.run({QStringLiteral("--check"), tmp.filePath("site")});
        }
        EXPECT_EQ(readBytes(page), old) << (window ? "window" : "command line");
        EXPECT_EQ(QDir(tmp.filePath("site")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"a.htm"});
    }
}

// A real full file system: the reservation refuses a write that could not finish, and a backup
// that finds no room beside the file goes to the store.
class InPlaceFullDisk : public ::testing::TestWithParam<Road>
{
protected:
    QTemporaryDir tmp;
    QString mountPoint;
    testing_support::SmallDisk disk;

    void SetUp() override
    {
        mountPoint = tmp.path() + "/disk";
        const QString notMounted = disk.mount(mountPoint, "8m");
        if (!notMounted.isEmpty())
            GTEST_SKIP() << notMounted.toStdString();
        qputenv("XDG_STATE_HOME", QFile::encodeName(tmp.path() + "/state"));
    }
    void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

    void fill(qint64 free) { ASSERT_TRUE(disk.fill(free)); }
};

TEST_P(InPlaceFullDisk, TheFileIsOldOrNewAndItsLinkHolds)
{
    const QByteArray oldBytes = pattern('o', 2000000);
    const QByteArray newBytes = pattern('n', 3000000);
    for (const qint64 free :
         {qint64(0), qint64(4096), qint64(500000), qint64(1500000), qint64(4000000)}) {
        const QString file = mountPoint + "/page.htm";
        const QString link = mountPoint + "/link.htm";
        ::unlink(QFile::encodeName(file).constData());
        ::unlink(QFile::encodeName(link).constData());
        writeBytes(file, oldBytes);
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()),
                  0);
        fill(free);
        bool failed = false;
        try {
            writeBy(GetParam(), file, newBytes, {});
        } catch (const platform::FileError&) {
            failed = true;
        }
        const std::string trial = std::to_string(free) + " bytes free";
        const QByteArray now = readBytes(file);
        EXPECT_EQ(now, failed ? oldBytes : newBytes) << trial << ": " << now.size() << " bytes";
        EXPECT_EQ(readBytes(link), now) << trial;
        // Room for the growth is enough: the backup goes to the store on the other disk.
        if (free >= 1500000) {
            EXPECT_FALSE(failed) << trial;
        }
        EXPECT_EQ(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"filler", "link.htm", "page.htm"}))
            << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, InPlaceFullDisk,
                         ::testing::Values(Road::Platform, Road::Recodio, Road::Gallerio),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

} // namespace
