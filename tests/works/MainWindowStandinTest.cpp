// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/TForm14.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TForm2.h"
#include "platform/RealShell.h"
#include "platform/widgets/VclListBox.h"
#include "tests/support/Fakes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace gallerio;
using testing_support::writeBytes;

// The main window's commands start the real stand-in through the real shell backend.
class MainWindowStandin : public ::testing::Test
{
protected:
    // Members initialise in declaration order: shared and log are built from program.path(), and
    // services takes the address of shell and comes out of fake, so these must stay declared above
    // their users.
    QTemporaryDir program;
    QString shared = program.path() + QStringLiteral("/【みんなのLOGO】");
    QString log = program.path() + "/log.json";
    // Read before the window exists. TearDown goes back to it before program is destroyed, so the
    // process is not left standing inside a removed folder.
    QString savedCurrent = QDir::currentPath();
    testing_support::FakeServices fake;
    platform::RealShell shell;
    platform::Services services = fake.servicesWith({.shell = &shell});
    // Owns the main window. Form14 and Form2 are raw pointers built with this window as their
    // second argument, and TearDown resets this one alone.
    std::unique_ptr<TForm1> Form1;
    TForm14* Form14 = nullptr;
    TForm2* Form2 = nullptr;

    void SetUp() override
    {
        QDir().mkpath(program.path() + "/MWEX");
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(MWEX_STANDIN_PATH), program.path() + "/MWEX/mwex.exe"));
        writeBytes(program.path() + "/MWEX/MWEx.ini", "Kanji");
        // The name holds a leading hyphen, a blank, brackets and a character outside the BMP, so a
        // start that treated it as an option, a pattern or several words would show up in the
        // recorded arguments.
        writeBytes(shared + QStringLiteral("/-うみ [1] 🐟.mwx"), "work");
        QDir().mkpath(program.path() + "/Desktop");
        fake.environment.program = program.path();
        fake.environment.desktop = program.path() + "/Desktop";
        // A started process gets a copy of the environment as it is at that moment, so these have
        // to be set before a test clicks anything.
        qputenv("MWEX_STANDIN_LOG", QFile::encodeName(log));
        qputenv("MWEX_STANDIN_QUIT_AFTER_MS", "300");
        Form1 = std::make_unique<TForm1>(services);
        Form14 = new TForm14(services, Form1.get());
        Form2 = new TForm2(services, Form1.get());
        Form1->setWindows(Form14, Form2);
        Form1->show();
    }
    void TearDown() override
    {
        qunsetenv("MWEX_STANDIN_LOG");
        qunsetenv("MWEX_STANDIN_QUIT_AFTER_MS");
        qunsetenv("MWEX_STANDIN_AUTOSAVE");
        Form1.reset();
        QDir::setCurrent(savedCurrent);
    }
    // Polls every 20 ms for up to 20 s. An existing but still empty log counts as not written yet.
    // Running out of time gives an empty object, which the callers test for. Sleeping here does
    // not run the event loop, so the window handles no events meanwhile.
    QJsonObject waitForLog()
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly) && f.size() > 0)
                return QJsonDocument::fromJson(f.readAll()).object();
            QThread::msleep(20);
        }
        return {};
    }
};

TEST_F(MainWindowStandin, EnterStartsTheStandinWithTheSelectedWork)
{
    // Enter acts on the selected row, so this checks first that the window preselected the one
    // work there is.
    ASSERT_EQ(Form1->ListBox1->itemIndex(), 0);
    QTest::keyClick(Form1->ListBox1, Qt::Key_Return);
    const QJsonObject record = waitForLog();
    ASSERT_FALSE(record.isEmpty()) << "the stand-in wrote no log";
    EXPECT_EQ(record["arguments"].toArray(),
              QJsonArray({shared + QStringLiteral("/-うみ [1] 🐟.mwx")}));
    EXPECT_TRUE(record["kanji"].toBool());
}

TEST_F(MainWindowStandin, ANewWorkSavedByTheStandinIsListedAfterTheFolderButton)
{
    qputenv("MWEX_STANDIN_AUTOSAVE", "1");
    QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
    const QJsonObject record = waitForLog();
    ASSERT_FALSE(record.isEmpty()) << "the stand-in wrote no log";
    // A new work is one empty argument, not an empty argument list.
    EXPECT_EQ(record["arguments"].toArray(), QJsonArray({QString()}));
    // The work just saved on disk is not in the list yet; the click on SpeedButton6 takes the
    // count from 1 to 2.
    ASSERT_EQ(Form1->ListBox1->count(), 1);
    QTest::mouseClick(Form1->SpeedButton6, Qt::LeftButton);
    EXPECT_EQ(Form1->ListBox1->count(), 2);
}

// No wine on the PATH: each road to a Windows MicroWorlds EX says so instead of doing nothing.
TEST_F(MainWindowStandin, WithoutWineEveryRoadToAWindowsProgramSaysSo)
{
    writeBytes(program.path() + "/MWEX/mwex.exe", testing_support::peProgram(0x8664));
    const QByteArray savedPath = qgetenv("PATH");
    // Desktop is an empty folder, so a search along this PATH finds no wine. The old value goes
    // back before the first ASSERT, which could leave the test early.
    qputenv("PATH", QFile::encodeName(program.path() + "/Desktop"));
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    QTest::keyClick(Form1->ListBox1, Qt::Key_Return);
    QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
    qputenv("PATH", savedPath);
    ASSERT_EQ(fake.dialogs.shown.size(), 3u);
    for (const auto& shown : fake.dialogs.shown) {
        EXPECT_EQ(shown.kind, "error");
        EXPECT_EQ(shown.text,
                  QStringLiteral("「マイクロワールドEX」を うごかす ソフト（wine）が この "
                                 "パソコンに ありません。\nなにも ひらきませんでした。"));
    }
    // A refused start must not leave the window waiting for a process that was not created.
    EXPECT_FALSE(Form1->starts().busy());
}
