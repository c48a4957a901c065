// SPDX-License-Identifier: GPL-3.0-or-later
// The folder buttons, opening and creating works, the folder command and the copy command,
// through the main window's buttons and the list's events.

#include "tests/shell/ShellWorld.h"
#include "tests/support/Fixtures.h"

#include "platform/FileSystem.h"
#include "portable/VclColors.h"

#include <QCalendarWidget>
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <gtest/gtest.h>

namespace shelltest
{
namespace
{

using testing_support::windowColour;

namespace vcl = portable::vcl;
using platform::CopyRequest;
using platform::StartRequest;

QString quoted(const QString& s)
{
    return '"' + s + '"';
}

// Qt keeps the owner's and the current user's write permission as separate flags, so both are
// cleared here.
void makeReadOnly(const QString& path)
{
    QFile::setPermissions(path, QFile::permissions(path) & ~(QFile::WriteOwner | QFile::WriteUser));
}

// ---- Folder buttons ------------------------------------------------------------------------

TEST(FolderButtons, PersonalFolderAndBack)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.work(w.personal, "p.mwx");
    // Both folders hold a memo for 17 March with different text, so the pane's content tells which
    // folder it was read from.
    w.file(w.personal, "2020_03_17.txt", memoFile("mine\r\n"));
    w.file(w.shared, "2020_03_17.txt", memoFile("ours\r\n"));
    w.start();
    // Selecting a date in code raises no clicked(), so the signal is emitted by hand. Being on the
    // 10th lets the later checks see the folder button return the calendar to the 17th.
    w.F().MonthCalendar1->setSelectedDate(QDate(2020, 3, 10));
    emit w.F().MonthCalendar1->clicked(QDate(2020, 3, 10));

    QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
    gallerio::TForm1& f = w.F();
    EXPECT_EQ(f.windowTitle(), w.personal);
    EXPECT_EQ(f.works().KIJUNDIRNOW(), w.personal);
    EXPECT_EQ(windowColour(f.Panel8), vcl::cl3DLight);
    EXPECT_EQ(windowColour(f.Panel9), vcl::clCream);
    EXPECT_TRUE(f.SpeedButton3->isVisible());
    EXPECT_FALSE(f.SpeedButton4->isVisible());
    EXPECT_EQ(f.SpeedButton5->toolTip(), QStringLiteral("【わたしのLOGO】フォルダをひらく"));
    EXPECT_EQ(f.works().ListBox1Tag(), gallerio::PersonalFolder);
    EXPECT_EQ(w.items(), QStringList{"p.mwx"});
    // The folder change leaves no work selected; the pane therefore shows the memo of the day,
    // read from the new folder.
    EXPECT_EQ(w.list()->itemIndex(), -1);
    EXPECT_EQ(f.MonthCalendar1->selectedDate(), QDate(2020, 3, 17));
    EXPECT_EQ(f.works().memo().DNOW, QStringLiteral("/2020_03_17.txt"));
    EXPECT_EQ(w.pane(), QStringLiteral("mine\n"));
    EXPECT_EQ(w.hint(), QStringLiteral("日にちのメモ"));
    EXPECT_EQ(f.works().memo().tag, gallerio::DateMemo);

    QTest::mouseClick(w.F().SpeedButton6, Qt::LeftButton);
    EXPECT_EQ(f.windowTitle(), w.shared);
    EXPECT_EQ(windowColour(f.Panel8), vcl::clCream);
    EXPECT_EQ(windowColour(f.Panel9), vcl::cl3DLight);
    EXPECT_FALSE(f.SpeedButton3->isVisible());
    EXPECT_TRUE(f.SpeedButton4->isVisible());
    EXPECT_EQ(f.SpeedButton5->toolTip(), QStringLiteral("【みんなのLOGO】フォルダをひらく"));
    EXPECT_EQ(f.works().ListBox1Tag(), gallerio::SharedFolder);
    EXPECT_EQ(w.items(), QStringList{"A.mwx"});
    EXPECT_EQ(w.pane(), QStringLiteral("ours\n"));
    EXPECT_TRUE(w.errors().empty());
}

TEST(FolderButtons, AReadingMakesTheFolderCurrent)
{
    // The current directory belongs to the whole process, so it is put back at the end for the
    // tests that follow. The checks between are EXPECTs, which do not leave the test early.
    const QString savedCurrent = QDir::currentPath();
    ShellWorld w;
    w.start();
    // Canonical paths, because a temporary folder may be reached through a symbolic link.
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(w.shared).canonicalPath());
    QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
    EXPECT_EQ(QDir::current().canonicalPath(), QDir(w.personal).canonicalPath());
    QDir::setCurrent(savedCurrent);
}

TEST(FolderButtons, PressingTheFolderShownReadsItAgain)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.start();
    w.work(w.shared, "B.mwx");
    w.work(w.shared, "_hidden.mwx");
    // The list still holds the start-up reading; the button makes the new one. That leaves out the
    // name beginning with an underscore and drops the selection.
    EXPECT_EQ(w.items(), QStringList{"A.mwx"});
    QTest::mouseClick(w.F().SpeedButton6, Qt::LeftButton);
    EXPECT_EQ(w.items(), (QStringList{"A.mwx", "B.mwx"}));
    EXPECT_EQ(w.list()->itemIndex(), -1);
}

TEST(FolderButtons, WorkNamedLikeTheDaySharesTheDateMemo)
{
    ShellWorld w;
    w.work(w.shared, "2020_03_17.mwx");
    w.file(w.shared, "2020_03_17.txt", memoFile("shared\r\n"));
    w.start();
    EXPECT_EQ(w.hint(), QStringLiteral("作品のメモ"));
    EXPECT_EQ(w.pane(), QStringLiteral("shared\n"));
    // The work and the day have one file between them, 2020_03_17.txt. The click on the day has to
    // save this edit before it reads the memo, or the pane would show the text without the "!".
    w.type("!");
    w.F().MonthCalendar1->setSelectedDate(QDate(2020, 3, 17));
    emit w.F().MonthCalendar1->clicked(QDate(2020, 3, 17));
    EXPECT_EQ(w.hint(), QStringLiteral("日にちのメモ"));
    EXPECT_EQ(w.pane(), QStringLiteral("shared\n!\n"));
    EXPECT_EQ(readBytes(w.shared + "/2020_03_17.txt"), memoFile("shared\r\n!\r\n"));
}

TEST(FolderButtons, PersonalFolderRemovedAfterStartUpIsReported)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.file(w.shared, "A.txt", memoFile("memo A\r\n"));
    w.start();
    // Start-up has passed with the folder in place, so it is the button that meets the missing
    // folder.
    ASSERT_TRUE(QDir(w.personal).removeRecursively());
    w.type("!");
    QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
    ASSERT_EQ(w.errors().size(), 1u);
    EXPECT_TRUE(w.errors()[0].contains(w.personal)) << w.errors()[0].toStdString();
    // The edit to A's memo is saved although the folder change fails.
    EXPECT_EQ(readBytes(w.shared + "/A.txt"), memoFile("memo A\r\n!\r\n"));
    // Neither the shared folder's works nor A's memo stay on show as if they were the personal
    // folder's: an edit there would be saved under the personal folder's path.
    EXPECT_EQ(w.items(), QStringList());
    EXPECT_EQ(w.pane(), QString());
    EXPECT_TRUE(w.F().Memo2->isReadOnly());
    // Typing must not reach the pane; if it did, the click on a date that follows could save it.
    w.type("lost?");
    EXPECT_EQ(w.pane(), QString());
    w.F().MonthCalendar1->setSelectedDate(QDate(2020, 3, 10));
    emit w.F().MonthCalendar1->clicked(QDate(2020, 3, 10));
    EXPECT_EQ(readBytes(w.shared + "/A.txt"), memoFile("memo A\r\n!\r\n"));

    QTest::mouseClick(w.F().SpeedButton6, Qt::LeftButton);
    EXPECT_EQ(w.errors().size(), 1u);
    EXPECT_EQ(w.items(), QStringList{"A.mwx"});
    EXPECT_EQ(w.F().windowTitle(), w.shared);
}

// ---- Opening -------------------------------------------------------------------------------

enum class Open { Button, DoubleClick, Enter };
const char* name(Open o)
{
    return o == Open::Button ? "ひらく" : o == Open::DoubleClick ? "double-click" : "Enter";
}

// Opens the selected work by one of the three roads. For the double-click a work has to be
// selected, since its row gives the place to click.
void open(ShellWorld& w, Open how)
{
    switch (how) {
    case Open::Button:
        QTest::mouseClick(w.F().SpeedButton1, Qt::LeftButton);
        break;
    case Open::DoubleClick:
        QTest::mouseDClick(w.list()->viewport(), Qt::LeftButton, {},
                           w.rowCentre(w.list()->itemIndex()));
        break;
    case Open::Enter:
        w.key(Qt::Key_Return);
        break;
    }
}

TEST(Opening, WithMicroWorldsTheWorkGoesToItWithoutItsReadOnlyMark)
{
    // A new world for each road, so that the requests and the read-only mark of one do not reach
    // the next.
    for (const Open how : {Open::Button, Open::DoubleClick, Open::Enter}) {
        ShellWorld w;
        w.mwex();
        w.work(w.shared, "abc.mwx");
        w.work(w.shared, "z.mwx");
        const QString work = w.shared + "/z.mwx";
        makeReadOnly(work);
        // Makes sure that the mark was set; without this the check after opening could pass for
        // nothing.
        ASSERT_TRUE(w.fake.files.isReadOnly(work));
        w.start();
        // Start-up selects row 0, abc.mwx; this moves to z.mwx, so the request shows that the
        // selected work is opened and not the first.
        w.key(Qt::Key_Down);
        w.type("edited");
        open(w, how);
        ASSERT_EQ(w.fake.shell.requests.size(), 1u) << name(how);
        const StartRequest& r = w.fake.shell.requests[0];
        EXPECT_EQ(r.owner, w.form1.get()) << name(how);
        EXPECT_EQ(r.verb, QStringLiteral("OPEN")) << name(how);
        EXPECT_EQ(r.file, w.program + "/MWEX/mwex.exe") << name(how);
        // Program and work go in separate fields: the program's path is bare and the work is
        // quoted as its one argument.
        EXPECT_EQ(r.parameters, quoted(work)) << name(how);
        EXPECT_EQ(r.directory, QString()) << name(how);
        EXPECT_EQ(r.showCommand, platform::kSwShow) << name(how);
        EXPECT_FALSE(w.fake.files.isReadOnly(work)) << name(how);
        // Opening neither saves nor changes the pane.
        EXPECT_EQ(w.pane(), QStringLiteral("edited")) << name(how);
        EXPECT_FALSE(QFile::exists(w.shared + "/z.txt")) << name(how);
        EXPECT_EQ(w.list()->itemIndex(), 1) << name(how);
    }
}

TEST(Opening, MicroWorldsIsStartedUnderItsNameOnDisk)
{
    ShellWorld w;
    // Folder and program are spelled in other letter case than elsewhere. The request must use the
    // spelling on disk, since a case-sensitive file system knows no other.
    writeBytes(w.program + "/mwex/MWEX.EXE", "MZ");
    w.work(w.shared, "abc.mwx");
    w.start();
    QTest::mouseClick(w.F().SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(w.F().SpeedButton2, Qt::LeftButton);
    ASSERT_EQ(w.fake.shell.requests.size(), 2u);
    EXPECT_EQ(w.fake.shell.requests[0].file, w.program + "/mwex/MWEX.EXE");
    EXPECT_EQ(w.fake.shell.requests[0].parameters, quoted(w.shared + "/abc.mwx"));
    EXPECT_EQ(w.fake.shell.requests[1].file, w.program + "/mwex/MWEX.EXE");
}

TEST(Opening, WithoutMicroWorldsTheAssociationOpensTheWork)
{
    for (const Open how : {Open::Button, Open::DoubleClick, Open::Enter}) {
        ShellWorld w;
        w.work(w.shared, "abc.mwx");
        const QString work = w.shared + "/abc.mwx";
        makeReadOnly(work);
        w.start();
        open(w, how);
        ASSERT_EQ(w.fake.shell.requests.size(), 1u) << name(how);
        // Here the work itself is the file: empty verb, no quotes, no parameters, and
        // kSwShowNormal in place of kSwShow.
        const StartRequest expected{w.form1.get(), "", work, "", "", platform::kSwShowNormal};
        EXPECT_EQ(w.fake.shell.requests[0], expected) << name(how);
        // By the button the work keeps its read-only mark, whereas handing it to MicroWorlds takes
        // the mark off.
        if (how == Open::Button) {
            EXPECT_TRUE(w.fake.files.isReadOnly(work));
        }
        EXPECT_TRUE(w.errors().empty()) << name(how);
    }
}

TEST(Opening, NothingSelectedOpensNothing)
{
    ShellWorld w;
    w.mwex();
    w.work(w.shared, "abc.mwx");
    w.start();
    // Reading the folder again leaves nothing selected, which this test needs.
    QTest::mouseClick(w.F().SpeedButton6, Qt::LeftButton);
    ASSERT_EQ(w.list()->itemIndex(), -1);
    w.key(Qt::Key_Return);
    // There is no selected row to double-click, so the handler is called directly.
    w.F().FileListBox2DblClick();
    EXPECT_TRUE(w.fake.shell.requests.empty());

    // "ひらく" runs the folder command instead, in the folder shown.
    QStringList folders;
    // Notes each folder and returns an empty list, which means that no file was chosen, so nothing
    // is opened.
    w.F().OpenPictureDialog1 = [&](QWidget* parent, const QString& folder) {
        EXPECT_EQ(parent, w.form1.get());
        folders << folder;
        return QStringList();
    };
    QTest::mouseClick(w.F().SpeedButton1, Qt::LeftButton);
    QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
    QTest::mouseClick(w.F().SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(folders, (QStringList{w.shared, w.personal}));
    EXPECT_TRUE(w.fake.shell.requests.empty());
}

TEST(Opening, NewWorkStartsMicroWorldsWithAnEmptyQuotedArgument)
{
    ShellWorld w;
    w.mwex("/マイクロワールドEX");
    w.start();
    QTest::mouseClick(w.F().SpeedButton2, Qt::LeftButton);
    ASSERT_EQ(w.fake.shell.requests.size(), 1u);
    // The parameter is two quote characters, an empty argument, and not an empty string.
    const StartRequest expected{w.form1.get(), "OPEN", w.program + "/マイクロワールドEX/mwex.exe",
                                "\"\"",        "",     platform::kSwShow};
    EXPECT_EQ(w.fake.shell.requests[0], expected);
}

TEST(Opening, NewWorkWithoutMicroWorldsSaysSo)
{
    ShellWorld w;
    w.start();
    QTest::mouseClick(w.F().SpeedButton2, Qt::LeftButton);
    EXPECT_TRUE(w.fake.shell.requests.empty());
    ASSERT_EQ(w.errors().size(), 1u);
    // The path named is mwex.exe in the program folder itself, with no subfolder between.
    EXPECT_EQ(w.errors()[0],
              QStringLiteral("マイクロワールドEXが見つからないので、新しい作品をつくれません。\n") +
                  w.program + "/mwex.exe");
}

// A first start under wine takes seconds before anything shows: clicks meanwhile are the same
// start, which the busy cursor and the notice show until the program's window is seen.
TEST(Opening, ImpatientClicksMakeOneStartUntilItsWindowIsSeen)
{
    ShellWorld w;
    w.mwex();
    w.file(w.program + "/MWEX", "MWEx.ini", "Kanji");
    w.work(w.shared, "abc.mwx");
    w.work(w.shared, "z.mwx");
    // Makes the fake report on started programs. Until a state is set below, a start counts as
    // still coming.
    w.fake.shell.follow = true;
    w.start();
    const QString exe = w.program + "/MWEX/mwex.exe";
    ASSERT_EQ(w.list()->itemIndex(), 0);
    // All four open abc.mwx and count as one start, whichever road is taken.
    for (const Open how : {Open::Button, Open::Button, Open::DoubleClick, Open::Enter})
        open(w, how);
    ASSERT_EQ(w.fake.shell.requests.size(), 1u);
    EXPECT_TRUE(w.fake.cursor.busy);
    EXPECT_FALSE(w.F().StartingNotice->isHidden());
    // The folder command's quoted program is the same start too.
    w.F().OpenPictureDialog1 = [&](QWidget*, const QString&) {
        return QStringList{w.shared + "/abc.mwx"};
    };
    QTest::mouseClick(w.F().SpeedButton5, Qt::LeftButton);
    EXPECT_EQ(w.fake.shell.requests.size(), 1u);

    // Other starts are not held back: a new work (once however often), another work.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(w.F().SpeedButton2, Qt::LeftButton);
    w.key(Qt::Key_Down);
    open(w, Open::Button);
    // One for abc.mwx, one for the three presses of the new-work button and one for z.mwx.
    ASSERT_EQ(w.fake.shell.requests.size(), 3u);
    EXPECT_EQ(w.fake.shell.requests[1].parameters, "\"\"");
    EXPECT_EQ(w.fake.shell.requests[2].parameters, quoted(w.shared + "/z.mwx"));

    // The first program shows its window, the second gives up: the third is still coming.
    w.fake.shell.states[1000] = platform::StartState::Shown;
    // The fake numbers the starts from 1000 in the order of the requests: 1000 is abc.mwx, 1001
    // the new work, 1002 z.mwx, and 1003 the second start of abc.mwx below.
    w.fake.shell.states[1001] = platform::StartState::Ended;
    // Asks for the states at once, so the test needs no waiting.
    w.F().starts().poll();
    // The cursor belongs to all the starts together: it stays busy for 1002 alone and is freed
    // only when none is left.
    EXPECT_TRUE(w.fake.cursor.busy);
    w.key(Qt::Key_Up);
    open(w, Open::Button);
    ASSERT_EQ(w.fake.shell.requests.size(), 4u) << "abc.mwx is shown: a new click is a new start";
    w.fake.shell.states[1002] = platform::StartState::Shown;
    w.fake.shell.states[1003] = platform::StartState::Shown;
    w.F().starts().poll();
    EXPECT_FALSE(w.fake.cursor.busy);
    EXPECT_TRUE(w.F().StartingNotice->isHidden());
    // A program that ended without a window is dropped without an error box.
    EXPECT_TRUE(w.errors().empty());
}

// Each road that starts MicroWorlds EX says what is missing instead of doing nothing.
TEST(Opening, EveryRoadSaysWhatTheProgramLacks)
{
    enum class Road { Button, DoubleClick, Enter, NewWork, FolderCommand };
    struct Case {
        const char* what;
        Road road;
        platform::StartProblem problem;
        // The word expected in the brackets of the message; the rest of the text is the same for
        // each case.
        const char* lacking;
    };
    for (const Case& c : {
             Case{"ひらく, no wine", Road::Button, platform::StartProblem::NoWine, "wine"},
             Case{"double-click, no wine", Road::DoubleClick, platform::StartProblem::NoWine,
                  "wine"},
             Case{"Enter, 32-bit", Road::Enter, platform::StartProblem::NoWine32, "wine32"},
             Case{"新しくつくる, no wine", Road::NewWork, platform::StartProblem::NoWine, "wine"},
             Case{"新しくつくる, 32-bit", Road::NewWork, platform::StartProblem::NoWine32,
                  "wine32"},
             Case{"フォルダ, 64-bit", Road::FolderCommand, platform::StartProblem::NoWine64,
                  "wine64"},
         }) {
        ShellWorld w;
        w.mwex();
        w.file(w.program + "/MWEX", "MWEx.ini", "Kanji");
        w.work(w.shared, "abc.mwx");
        // The problem is tied to the program's full path, so it meets each road that starts this
        // program.
        w.fake.shell.problems[w.program + "/MWEX/mwex.exe"] = c.problem;
        w.start();
        // Used by the folder command alone; with a work selected the other roads do not open the
        // dialog.
        w.F().OpenPictureDialog1 = [&](QWidget*, const QString&) {
            return QStringList{w.shared + "/abc.mwx"};
        };
        switch (c.road) {
        case Road::Button:
            open(w, Open::Button);
            break;
        case Road::DoubleClick:
            open(w, Open::DoubleClick);
            break;
        case Road::Enter:
            open(w, Open::Enter);
            break;
        case Road::NewWork:
            QTest::mouseClick(w.F().SpeedButton2, Qt::LeftButton);
            break;
        case Road::FolderCommand:
            QTest::mouseClick(w.F().SpeedButton5, Qt::LeftButton);
            break;
        }
        // Nothing is asked of the shell, one message appears, and the cursor is not left busy by
        // the start that did not happen.
        EXPECT_TRUE(w.fake.shell.requests.empty()) << c.what;
        EXPECT_EQ(w.errors(),
                  std::vector<QString>{
                      QStringLiteral("「マイクロワールドEX」を うごかす ソフト（") + c.lacking +
                      QStringLiteral("）が この パソコンに ありません。\n"
                                     "なにも ひらきませんでした。")})
            << c.what;
        EXPECT_FALSE(w.fake.cursor.busy) << c.what;
    }
}

TEST(Opening, WithoutMicroWorldsAWorkThatNothingOpensIsSaid)
{
    ShellWorld w;
    w.work(w.shared, "abc.mwx");
    // The fake shell has no program for this file. The message then names the file without its
    // folder.
    w.fake.shell.noProgram << w.shared + "/abc.mwx";
    w.start();
    open(w, Open::Button);
    EXPECT_TRUE(w.fake.shell.requests.empty());
    EXPECT_EQ(w.errors(), std::vector<QString>{QStringLiteral(
                              "「abc.mwx」を ひらく ソフトが この パソコンに ありません。\n"
                              "なにも ひらきませんでした。")});
}

struct ChosenCase {
    QString path; // relative to the shared folder
    bool mwexFound;
    // The expected road: true for the program with the file as its argument, false for the file's
    // own association.
    bool toMicroWorlds;
};

TEST(FolderCommand, ChosenFilesOpenInMicroWorldsOrThroughTheirAssociation)
{
    // With MicroWorlds found, a file goes to it when .mwx or .mwa stands in its path in small
    // letters: pics.mwx/p.jpg does through its folder's name, X.MWX does not. Without MicroWorlds
    // the file goes to its association.
    const std::vector<ChosenCase> cases = {
        {"x.mwx", true, true},          {"x.mwx", false, false}, {"X.MWX", true, false},
        {"d.mwa", true, true},          {"y.txt", true, false},  {"y.txt", false, false},
        {"pics.mwx/p.jpg", true, true},
    };
    for (const ChosenCase& c : cases) {
        ShellWorld w;
        if (c.mwexFound)
            w.mwex();
        const QString path = w.shared + "/" + c.path;
        w.file(w.shared, c.path, "x");
        makeReadOnly(path);
        w.start();
        w.F().OpenPictureDialog1 = [&](QWidget*, const QString&) { return QStringList{path}; };
        QTest::mouseClick(w.F().SpeedButton5, Qt::LeftButton);
        const std::string where = c.path.toStdString() + (c.mwexFound ? " with" : " without");
        ASSERT_EQ(w.fake.shell.requests.size(), 1u) << where;
        // Unlike a start from the list, the program or file is quoted here too, and the verb is
        // OPEN on both roads. The read-only mark is taken off on both.
        const StartRequest expected =
            c.toMicroWorlds
                ? StartRequest{w.form1.get(), "OPEN", quoted(w.program + "/MWEX/mwex.exe"),
                               quoted(path),  "",     platform::kSwShow}
                : StartRequest{w.form1.get(), "OPEN", quoted(path), "", "", platform::kSwShow};
        EXPECT_EQ(w.fake.shell.requests[0], expected) << where;
        EXPECT_FALSE(w.fake.files.isReadOnly(path)) << where;
    }
}

TEST(FolderCommand, EveryChosenFileInTheDialogsOrder)
{
    ShellWorld w;
    w.mwex();
    w.start();
    // Not in name order, so a sorted result would fail.
    const QStringList chosen{w.shared + "/c.mwx", w.shared + "/a.mwx", w.shared + "/b.mwx"};
    w.F().OpenPictureDialog1 = [&](QWidget*, const QString&) { return chosen; };
    QTest::mouseClick(w.F().SpeedButton5, Qt::LeftButton);
    ASSERT_EQ(w.fake.shell.requests.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(w.fake.shell.requests[i].parameters, quoted(chosen[i]));
}

// ---- Re-reading after a right press --------------------------------------------------------

TEST(Reread, ReleaseAfterARightPressReadsTheFolderAgain)
{
    ShellWorld w;
    w.work(w.shared, "abc.mwx");
    w.start();
    w.work(w.shared, "new.mwx");
    // The press alone reads nothing; it prepares the re-reading that the release performs.
    w.press(0, Qt::RightButton);
    EXPECT_EQ(w.items(), QStringList{"abc.mwx"});
    w.release(0, Qt::RightButton);
    EXPECT_EQ(w.items(), (QStringList{"abc.mwx", "new.mwx"}));
    EXPECT_EQ(w.list()->itemIndex(), -1);

    // Every release re-reads until a work is selected again.
    w.work(w.shared, "more.mwx");
    // Row -1 is no work, so nothing gets selected and this release reads the folder once more.
    w.click(-1, Qt::RightButton);
    EXPECT_EQ(w.items(), (QStringList{"abc.mwx", "more.mwx", "new.mwx"}));

    w.press(0);
    // The left press on a work has selected it, which ends the re-reading. later.mwx is written
    // before the release and must stay out of the list.
    EXPECT_FALSE(w.F().works().RFLG());
    w.work(w.shared, "later.mwx");
    w.release(0);
    w.click(0);
    EXPECT_EQ(w.items(), (QStringList{"abc.mwx", "more.mwx", "new.mwx"}));
    EXPECT_EQ(w.list()->itemIndex(), 0);
}

// ---- Copying -------------------------------------------------------------------------------

struct QuestionCase {
    bool personal;
    bool selected;
    QString question;
};

TEST(Copy, QuestionNamesTheWorkAndTheDirection)
{
    // The two lines of the question are parted by a lone carriage return, not by a line feed.
    const QString cr(QChar(0x0D));
    const std::vector<QuestionCase> cases = {
        {false, true, "【みんなLOGO】の abc を" + cr + "【わたしのLOGO】へコピーしていいですか？"},
        {false, false,
         "【みんなLOGO】の ぜんぶ を" + cr + "【わたしのLOGO】へコピーしていいですか？"},
        {true, true,
         "【 わたしのLOGO】の abc を" + cr + "【みんなのLOGO】へコピーしていいですか？"},
        {true, false,
         "【 わたしのLOGO】の ぜんぶ を" + cr + "【みんなのLOGO】へコピーしていいですか？"},
    };
    for (const QuestionCase& c : cases) {
        ShellWorld w;
        w.work(w.shared, "abc.mwx");
        // The same work in both folders, so row 0 is abc on either side.
        w.work(w.personal, "abc.mwx");
        w.start();
        // Start-up selects row 0, so the shared folder's button is pressed as well: the new
        // reading clears the selection for the cases without one.
        if (c.personal)
            QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
        else
            QTest::mouseClick(w.F().SpeedButton6, Qt::LeftButton);
        if (c.selected)
            w.click(0);
        // The answer is no, so the question is recorded and nothing may be copied.
        w.fake.dialogs.confirmAnswers = {false};
        QTest::mouseClick(c.personal ? w.F().SpeedButton3 : w.F().SpeedButton4, Qt::LeftButton);
        ASSERT_EQ(w.fake.dialogs.shown.size(), 1u);
        EXPECT_EQ(w.fake.dialogs.shown[0].kind, QStringLiteral("confirm"));
        EXPECT_EQ(w.fake.dialogs.shown[0].text, c.question);
        EXPECT_TRUE(w.fake.copier.requests.empty());
    }
}

TEST(Copy, OkCopiesFivePatternsInOrder)
{
    ShellWorld w;
    w.work(w.shared, "abc.mwx");
    w.start();
    // No answer is set, and the requests that follow show that the fake then says yes. abc.mwx is
    // selected since start-up.
    QTest::mouseClick(w.F().SpeedButton4, Qt::LeftButton);
    QWidget* owner = w.form1.get();
    const QString s = w.shared;
    const QString p = w.personal;
    // The star after the name takes in works whose names begin with it, such as abc2.mwx for abc.
    // Sounds are copied for the whole folder, whatever is selected, and with confirmation turned
    // off.
    const std::vector<CopyRequest> selected = {
        {owner, s + "/abc*.mwx", p, 0},
        {owner, s + "/abc*.mwa", p, 0},
        {owner, s + "/abc*.jpeg", p, 0},
        {owner, s + "/*.wav", p, platform::kFofNoConfirmation},
        {owner, s + "/*.mid", p, platform::kFofNoConfirmation},
    };
    EXPECT_EQ(w.fake.copier.requests, selected);

    // The second half compares the whole list again, so the first half's requests have to go.
    w.fake.copier.requests.clear();
    // Changing the folder drops the selection, so the patterns lose the name and cover all files
    // of a kind. The requests are made even though this test put no work in the folder.
    QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
    QTest::mouseClick(w.F().SpeedButton3, Qt::LeftButton);
    const std::vector<CopyRequest> all = {
        {owner, p + "/*.mwx", s, 0},
        {owner, p + "/*.mwa", s, 0},
        {owner, p + "/*.jpeg", s, 0},
        {owner, p + "/*.wav", s, platform::kFofNoConfirmation},
        {owner, p + "/*.mid", s, platform::kFofNoConfirmation},
    };
    EXPECT_EQ(w.fake.copier.requests, all);
}

TEST(Copy, MissingDestinationFolderIsOneClearMessageAndNoCopy)
{
    ShellWorld w;
    w.work(w.shared, "abc.mwx");
    w.start();
    ASSERT_TRUE(QDir(w.personal).removeRecursively());
    QTest::mouseClick(w.F().SpeedButton4, Qt::LeftButton);
    // One box, and it is an error: the missing folder is reported in place of the question.
    ASSERT_EQ(w.fake.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.fake.dialogs.shown[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(w.fake.dialogs.shown[0].text.contains(w.personal));
    EXPECT_TRUE(w.fake.copier.requests.empty());
}

} // namespace
} // namespace shelltest
