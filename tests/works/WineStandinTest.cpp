// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/TForm14.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TForm2.h"
#include "platform/RealShell.h"
#include "platform/Wine.h"
#include "platform/widgets/VclListBox.h"
#include "tests/support/Fakes.h"
#include "tests/support/Openbox.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace gallerio;
using testing_support::writeBytes;

namespace
{

// The path as a Windows program of the test's prefix sees it: wine maps "/" to Z:.
QString onZ(const QString& path)
{
    // "/w/a b.mwx" becomes "Z:\w\a b.mwx". The replacement works in place, so it is done on a copy
    // of the const argument.
    return "Z:" + QString(path).replace('/', '\\');
}

// The main window's commands start the Windows stand-in under wine, through the real shell
// backend, on the test's X display with a window manager, in the prefix of the run
// (WINEPREFIX).
class WineWorld : public ::testing::Test
{
protected:
    // Declared first because the members below build their paths from it as they are initialised,
    // and because it is then destroyed last.
    QTemporaryDir program;
    QString shared = program.path() + QStringLiteral("/【みんなのLOGO】");
    // The name mixes an ordinary and a full-width space with characters that command interpreters
    // treat specially, so a start that went through one unquoted would not deliver it whole.
    QString work = shared + QStringLiteral("/かめ &%^!' 　2.mwx");
    QString log = program.path() + "/log.jsonl";
    // The current folder belongs to the whole process, so TearDown puts it back for the tests that
    // follow.
    QString savedCurrent = QDir::currentPath();
    testing_support::FakeServices fake;
    platform::RealShell shell;
    // Only the shell is real here. Dialogs, cursor and environment remain fakes, so the tests can
    // read what was shown without anyone answering a dialog.
    platform::Services services = fake.servicesWith({.shell = &shell});
    Openbox openbox;
    std::unique_ptr<TForm1> Form1;

    void SetUp() override
    {
        // A skip in SetUp leaves out the test body, but TearDown still runs, so it has to cope
        // with a window that was never made.
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("WINEPREFIX"))
            GTEST_SKIP() << "needs an X display and a WINEPREFIX of its own";
        QDir().mkpath(program.path() + "/MWEX");
        writeBytes(program.path() + "/MWEX/MWEx.ini", "Kanji");
        writeBytes(work, "work");
        QDir().mkpath(program.path() + "/Desktop");
        fake.environment.program = program.path();
        fake.environment.desktop = program.path() + "/Desktop";
        qputenv("MWEX_STANDIN_LOG", QFile::encodeName(log));
        // Where Openbox is not installed the tests go on without a window manager, but an
        // installed one that fails to start is an error.
        if (Openbox::installed()) {
            ASSERT_TRUE(openbox.start());
        }
    }
    // Kept out of SetUp so that a test can first put the program in place and set the environment.
    void startWindow()
    {
        Form1 = std::make_unique<TForm1>(services);
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1.get()));
    }
    void TearDown() override
    {
        Form1.reset();
        qunsetenv("MWEX_STANDIN_LOG");
        qunsetenv("MWEX_STANDIN_QUIT_AFTER_MS");
        QDir::setCurrent(savedCurrent);
    }
    void useStandin()
    {
        // QFile::copy does not overwrite, so this works once per test, in that test's own
        // temporary folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral(MWEX_STANDIN_WINDOWS_PATH),
                                program.path() + "/MWEX/mwex.exe"));
    }
    // The log is read afresh at each call, so this can serve as a condition to wait on. A log not
    // yet written gives an empty list. A line that does not parse is still counted, as an empty
    // object.
    QList<QJsonObject> starts() const
    {
        QList<QJsonObject> out;
        QFile f(log);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (!line.trimmed().isEmpty())
                    out << QJsonDocument::fromJson(line).object();
            }
        }
        return out;
    }
    // Until every process of the prefix has ended (and wineserver with them).
    static bool waitForWine()
    {
        // "wineserver -w" returns when the prefix's server has ended. The result is false if the
        // command cannot be started or 90 seconds go by.
        QProcess server;
        server.start("wineserver", {"-w"});
        return server.waitForFinished(90000);
    }
};

// A suite of its own, defined before WineStandin, because googletest runs suites in the order of
// their definition unless told to shuffle.
class WineFirstStart : public WineWorld
{
};

// A pupil's first start makes the prefix, for seconds before anything shows; the clicks meanwhile
// are the same start. The first test of the run, which makes the prefix for the others.
TEST_F(WineFirstStart, ThreeImpatientClicksMakeOneStart)
{
    const QString prefix = qEnvironmentVariable("WINEPREFIX");
    // This deletes the whole directory that WINEPREFIX names, so the variable must point to a
    // prefix made for the tests.
    ASSERT_TRUE(QDir(prefix).removeRecursively());
    useStandin();
    // Six seconds is longer than the four allowed below for the notice to go, so a wait that
    // lasted until the program's end would fail the test.
    qputenv("MWEX_STANDIN_QUIT_AFTER_MS", "6000");
    startWindow();
    ASSERT_EQ(Form1->ListBox1->itemIndex(), 0);

    // The three tries are two clicks on the button and a Return in the list, so both ways of
    // opening the work are covered by the one running start.
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(Form1->StartingNotice->isVisible());
    EXPECT_TRUE(fake.cursor.busy);
    QTest::qWait(300);
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    QTest::qWait(300);
    QTest::keyClick(Form1->ListBox1, Qt::Key_Return);
    EXPECT_TRUE(Form1->StartingNotice->isVisible()) << "the prefix takes longer than this";

    // The start is over when the stand-in's window is seen, not when it ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !starts().isEmpty(); }, 90000))
        << "the stand-in never started";
    // The time is taken from the first log entry, not from the click, so the making of the prefix
    // does not count.
    QElapsedTimer shown;
    shown.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form1->StartingNotice->isVisible(); }, 10000));
    EXPECT_LT(shown.elapsed(), 4000) << "the wait ended with the program, not with its window";
    EXPECT_FALSE(fake.cursor.busy);

    // The count is taken only after all of wine has ended; a second start that was merely slow
    // would otherwise be missed.
    ASSERT_TRUE(waitForWine());
    const QList<QJsonObject> all = starts();
    ASSERT_EQ(all.size(), 1) << "one start for the three clicks";
    EXPECT_EQ(all[0]["arguments"].toArray(), QJsonArray({onZ(work)}));
    EXPECT_EQ(all[0]["opens"].toArray(), QJsonArray({true}));
    // The program is started in the work's own folder, not in that of the program or the launcher.
    EXPECT_EQ(all[0]["current"].toString(), onZ(shared));
    EXPECT_TRUE(fake.dialogs.shown.empty());
}

class WineStandin : public WineWorld
{
};

TEST_F(WineStandin, ANewWorkAndTheFolderCommandAsAWindowsProgramSeesThem)
{
    useStandin();
    qputenv("MWEX_STANDIN_QUIT_AFTER_MS", "300");
    const QString other = shared + QStringLiteral("/sub dir/a b.mwa");
    writeBytes(other, "work");
    startWindow();
    QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts().size() == 1; }, 60000));
    // Stands in for the file dialog and answers at once with the chosen work, so it must be set
    // before SpeedButton5 is clicked.
    Form1->OpenPictureDialog1 = [&](QWidget*, const QString&) { return QStringList{other}; };
    // The log entry can come before the first start is over. A click while the gate is still busy
    // would start nothing, and the wait for a second entry would run out.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form1->starts().busy(); }, 10000));
    QTest::mouseClick(Form1->SpeedButton5, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return starts().size() == 2; }, 60000));
    ASSERT_TRUE(waitForWine());

    const QList<QJsonObject> all = starts();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0]["arguments"].toArray(), QJsonArray({QString()}));
    // The raw command line is checked as well as the parsed arguments: it must end in a space and
    // two quote characters.
    EXPECT_TRUE(all[0]["commandLine"].toString().endsWith(" \"\""))
        << all[0]["commandLine"].toString().toStdString();
    EXPECT_EQ(all[1]["arguments"].toArray(), QJsonArray({onZ(other)}));
    EXPECT_EQ(all[1]["opens"].toArray(), QJsonArray({true}));
    EXPECT_EQ(all[1]["program"].toString(), onZ(program.path() + "/MWEX/mwex.exe"));
    EXPECT_TRUE(fake.dialogs.shown.empty());
}

// A 32-bit MicroWorlds EX with a wine for 64-bit programs only would exit without a word.
TEST_F(WineStandin, A32BitProgramThatThisWineCannotRunIsSaid)
{
    const QString wine = QStandardPaths::findExecutable("wine");
    if (platform::wineArchitecturesOf(wine).runs(platform::PeMachine::I386))
        GTEST_SKIP() << "this wine runs 32-bit programs";
    // 0x14c is the I386 machine value in a PE header, the same machine that the skip above asks
    // about.
    writeBytes(program.path() + "/MWEX/mwex.exe", testing_support::peProgram(0x14c));
    startWindow();
    QTest::mouseClick(Form1->SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(Form1->SpeedButton2, Qt::LeftButton);
    // Each click brings its own message, so the first refusal has not left the gate holding a
    // start.
    ASSERT_EQ(fake.dialogs.shown.size(), 2u);
    for (const auto& shown : fake.dialogs.shown) {
        EXPECT_EQ(shown.text,
                  QStringLiteral("「マイクロワールドEX」を うごかす ソフト（wine32）が この "
                                 "パソコンに ありません。\nなにも ひらきませんでした。"));
    }
    EXPECT_FALSE(Form1->starts().busy());
    QTest::qWait(500);
    EXPECT_TRUE(starts().isEmpty());
}

} // namespace
