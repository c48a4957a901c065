// SPDX-License-Identifier: GPL-3.0-or-later
// The one sweep of both programs' leftovers: every temporary-name scheme, this one and those of
// earlier versions, judged by who wrote it and how old it is.
#include "platform/TemporaryFiles.h"
#include "platform/WriterMark.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using platform::temporaries::Sweep;
using testing_support::writeBytes;

pid_t endedProcess()
{
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    return ended;
}

struct Leftover {
    const char* what;
    QByteArray name;
    time_t age;
    bool removed; // by a sweep of everything
};

// A sweep takes exactly the temporaries whose writers have ended, whatever scheme named them:
// this machine's of an ended process at once, another machine's or an unknown writer's after an
// hour, anything after a day; a live writer's and the pupils' own files stay.
TEST(TemporarySweep, TakesTheTemporariesOfEndedWritersOfEveryScheme)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray here = platform::writer_mark::thisMachine();
    const QByteArray elsewhere("0123456789ab");
    ASSERT_NE(here, elsewhere);
    const QByteArray ended = QByteArray::number(endedProcess());
    const QByteArray live = QByteArray::number(::getppid());
    const auto ours = [](const QByteArray& pid, const QByteArray& machine) {
        return platform::temporaries::nameFor(pid_t(pid.toLongLong()), machine);
    };
    const std::vector<Leftover> cases = {
        {"this scheme, an ended process here", ours(ended, here), 0, true},
        {"this scheme, a live process here", ours(live, here), 0, false},
        {"this scheme, a live process here, a day old", ours(live, here), 2 * 86400, true},
        {"this scheme, another machine, young", ours(ended, elsewhere), 50 * 60, false},
        {"this scheme, another machine, an hour old", ours(ended, elsewhere), 70 * 60, true},
        {"Gallerio's before, an ended process here",
         ".gallerio~" + ended + '~' + here + "~k3j2.tmp", 0, true},
        {"Gallerio's before, a live process here", ".gallerio~" + live + '~' + here + "~k3j3.tmp",
         0, false},
        {"Gallerio's oldest, no machine, young", ".gallerio~" + ended + "~k3j4.tmp", 50 * 60,
         false},
        {"Gallerio's oldest, no machine, an hour old", ".gallerio~" + ended + "~k3j5.tmp", 70 * 60,
         true},
        {"Recodio's before, an ended process here",
         ".index.htm.recodio-" + ended + '-' + here + "-a1B2c3", 0, true},
        {"Recodio's before, a live process here",
         ".index.htm.recodio-" + live + '-' + here + "-d4E5f6", 0, false},
        {"Recodio's before, another machine, young",
         ".index.htm.recodio-" + ended + "-" + elsewhere + "-g7H8i9", 0, false},
        {"Recodio's oldest, unmarked, young", ".index.htm.recodio-j1K2l3", 10 * 60, false},
        {"Recodio's oldest, unmarked, two days old", ".index.htm.recodio-m4N5o6", 2 * 86400, true},
        {"the thumbnail store's before, young", ".gallerio-Ab12Cd.png", 10 * 60, false},
        {"the thumbnail store's before, an hour old", ".gallerio-Ef34Gh.png", 70 * 60, true},
        {"a pupil's work", "sea.mwx", 2 * 86400, false},
        {"a pupil's hidden file", ".notes.tmp", 2 * 86400, false},
        {"alike, but no process", ".~x~" + here + "~1.tmp", 2 * 86400, false},
        {"alike, but another ending", ".gallerio-Ab12Cd.jpg", 2 * 86400, false},
        {"alike, but too long for the store's", ".gallerio-Ab12Cd9.png", 2 * 86400, false},
        {"alike, but not hidden", "index.htm.recodio-j1k2l3", 2 * 86400, false},
    };
    QStringList expected;
    int removed = 0;
    for (const Leftover& l : cases) {
        const QString file = tmp.filePath(QFile::decodeName(l.name));
        ASSERT_FALSE(QFile::exists(file)) << l.what;
        writeBytes(file, "half");
        const timespec when[2] = {{::time(nullptr) - l.age, 0}, {::time(nullptr) - l.age, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), when, 0);
        if (l.removed)
            ++removed;
        else
            expected << QFile::decodeName(l.name);
    }

    // A check takes none of them: it only puts back writes in place that were cut.
    EXPECT_EQ(platform::temporaries::sweep(tmp.path(), Sweep::InterruptedWrites).removed, 0);
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden).size(),
              qsizetype(cases.size()));

    EXPECT_EQ(platform::temporaries::sweep(tmp.path()).removed, removed);
    for (const Leftover& l : cases)
        EXPECT_EQ(!QFile::exists(tmp.filePath(QFile::decodeName(l.name))), l.removed) << l.what;
}

// A temporary made now carries this process and machine, stays hidden, and is never swept while
// its writer runs.
TEST(TemporarySweep, ATemporaryOfThisRunIsHiddenAndStays)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const int dir = ::open(QFile::encodeName(tmp.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    QByteArray name;
    platform::UniqueFd made = platform::temporaries::create(dir, name, 0600);
    ASSERT_TRUE(made.isOpen());
    EXPECT_TRUE(name.startsWith('.'));
    platform::temporaries::Writer writer;
    ASSERT_TRUE(platform::temporaries::isTemporaryName(name, &writer));
    EXPECT_EQ(writer.pid, ::getpid());
    EXPECT_EQ(writer.machine, platform::writer_mark::thisMachine());
    EXPECT_EQ(platform::temporaries::sweep(dir).removed, 0);
    struct stat st {
    };
    EXPECT_EQ(::fstatat(dir, name.constData(), &st, 0), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::close(dir);
}

} // namespace
