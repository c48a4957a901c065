// SPDX-License-Identifier: GPL-3.0-or-later
// The real program on a desk of its own: a memo typed reaches the disk without being asked,
// however the session ends, and a second start brings the first window forward.
#include "tests/support/Desk.h"
#include "tests/support/Fakes.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <csignal>

namespace
{

using testing_support::readBytes;

const QString kGallerio = QStringLiteral(GALLERIO_PROGRAM);
const QByteArray kBom("\xEF\xBB\xBF");

class Session : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = desk.setUp(kGallerio);
        if (!why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        testing_support::writeBytes(desk.shared + QStringLiteral("/A.mwx"), "work");
        testing_support::writeBytes(desk.shared + QStringLiteral("/B.mwx"), "work");
    }

    QString memoA() const { return desk.shared + QStringLiteral("/A.txt"); }

    // Starts the program and types into the memo pane of the first work, which start-up
    // selects.
    QString startAndType(QProcess*& gallerio, const QString& text)
    {
        gallerio = desk.start();
        const QString window = desk.windowOf(gallerio);
        if (window.isEmpty())
            return {};
        // The window is mapped before its start-up steps end, and holds the pupil's input until
        // they have (in a sanitizer build that is well past a second).
        QThread::msleep(1500);
        // The memo pane lies below the picture, in the right column of the 817 x 606 window.
        desk.xdo({"mousemove", "--window", window, "600", "410", "click", "1"});
        QThread::msleep(300);
        desk.xdo({"type", "--delay", "30", text});
        return window;
    }

    Desk desk;
};

bool waitFor(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (done())
            return true;
        QThread::msleep(20);
    }
    return done();
}

TEST_F(Session, AMemoReachesTheDiskSoonAfterTypingPauses)
{
    QProcess* gallerio = nullptr;
    ASSERT_FALSE(startAndType(gallerio, "abc").isEmpty());
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    const QByteArray expected = kBom + "abc\r\n";
    EXPECT_TRUE(waitFor([&] { return readBytes(memoA()) == expected; }, 8000));
    std::printf("last key to memo on disk: %lld ms\n",
                static_cast<long long>(sinceLastKey.elapsed()));
    // Typing on: the next pause saves the longer memo, with no second copy of the first.
    desk.xdo({"type", "--delay", "30", "de"});
    EXPECT_TRUE(waitFor([&] { return readBytes(memoA()) == kBom + "abcde\r\n"; }, 8000))
        << readBytes(memoA()).toStdString();
}

struct Ending {
    const char* name;
    int signal; // 0: the X server goes away
};

void PrintTo(const Ending& e, std::ostream* os)
{
    *os << e.name;
}

class SessionEnds : public Session, public ::testing::WithParamInterface<Ending>
{
};

TEST_P(SessionEnds, TheMemoBeingTypedIsSaved)
{
    QProcess* gallerio = nullptr;
    ASSERT_FALSE(startAndType(gallerio, "abc").isEmpty());
    // Well inside the pause: the end of the session, not the pause, must save it.
    QThread::msleep(300);
    if (QFile::exists(memoA()))
        GTEST_SKIP() << "the pause saved the memo first (a very slow desk)";
    if (GetParam().signal != 0)
        ::kill(static_cast<pid_t>(gallerio->processId()), GetParam().signal);
    else
        desk.takeXAway();
    ASSERT_TRUE(gallerio->waitForFinished(20000));
    EXPECT_EQ(readBytes(memoA()), kBom + "abc\r\n");
    if (GetParam().signal != 0) {
        EXPECT_EQ(gallerio->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(gallerio->exitCode(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Endings, SessionEnds,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM}, Ending{"SIGHUP", SIGHUP},
                                           Ending{"XServerGoesAway", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Session, ASecondStartBringsTheFirstWindowForwardAndEnds)
{
    QProcess* first = desk.start();
    const QString window = desk.windowOf(first);
    ASSERT_FALSE(window.isEmpty());
    desk.xdo({"windowminimize", "--sync", window});
    // The window manager moves the focus away in its own time, which a loaded desk makes long.
    ASSERT_TRUE(waitFor([&] { return desk.xdo({"getactivewindow"}) != window; }, 10000));

    QElapsedTimer sinceStart;
    sinceStart.start();
    QProcess* second = desk.start();
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return desk.xdo({"getactivewindow"}) == window; }, 10000));
    std::printf("second start to the first window in front: %lld ms\n",
                static_cast<long long>(sinceStart.elapsed()));
    // One window of Gallerio on the desk, the first's.
    EXPECT_EQ(desk.xdo({"search", "--onlyvisible", "--class", "gallerio"}), window);
    EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(Session, AStartAfterACrashIsNotStoppedByWhatTheCrashLeft)
{
    QProcess* first = desk.start();
    ASSERT_FALSE(desk.windowOf(first).isEmpty());
    first->kill();
    ASSERT_TRUE(first->waitForFinished(10000));
    ASSERT_FALSE(QDir(desk.runtime()).entryList(QDir::System | QDir::Files).isEmpty())
        << "the killed start leaves its socket and lock behind";
    QProcess* next = desk.start();
    EXPECT_FALSE(desk.windowOf(next, 30000).isEmpty());
    EXPECT_EQ(next->state(), QProcess::Running);
}

TEST_F(Session, StartsOnTwoDesksOfOneUserEachKeepTheirWindow)
{
    Desk other;
    const QString why = other.setUp(kGallerio);
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QProcess* here = desk.start();
    ASSERT_FALSE(desk.windowOf(here).isEmpty());
    // The same runtime folder, another display: a desk of its own.
    QProcessEnvironment sameUser;
    sameUser.insert(QStringLiteral("XDG_RUNTIME_DIR"), desk.runtime());
    QProcess* there = other.start(sameUser);
    EXPECT_FALSE(other.windowOf(there, 30000).isEmpty());
    EXPECT_EQ(here->state(), QProcess::Running);
}

} // namespace
