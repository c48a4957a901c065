// SPDX-License-Identifier: GPL-3.0-or-later
// Selection of works, the memo pane and the memo files, driven through the list's real mouse and
// key events.

#include "tests/shell/ShellWorld.h"
#include "tests/support/Fixtures.h"

#include "platform/FileSystem.h"
#include "platform/widgets/StretchImage.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>
#include <gtest/gtest.h>

namespace shelltest
{
namespace
{

using testing_support::calendarClick;

// The byte 0x82 cannot begin a UTF-8 character, so this text only reads properly if the loader
// falls back to CP932. Tests also compare files with these exact bytes to prove that nobody
// converted them.
const QByteArray kCp932Memo("\x82\xD1\x81\x5B\x82\xCC\x83\x81\x83\x82\r\n"); // びーのメモ

// A fixed moment far in the past. Any write, even of identical bytes, would move a file's
// modification time to the present, so a file that still carries this time was not rewritten.
QDateTime oldTime()
{
    return QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
}

// Gives an existing file the old time. The ASSERTs return from this helper only, so a failure here
// is recorded while the calling test runs on.
void age(const QString& path)
{
    // ReadWrite without Truncate keeps the file's content, and setFileTime needs the file to be
    // open.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(oldTime(), QFileDevice::FileModificationTime));
}

// Builds a new QFileInfo on each call, so the time comes from the disk and not from a value cached
// before the test's actions.
QDateTime mtime(const QString& path)
{
    return QFileInfo(path).lastModified();
}

// What a user and the form's bookkeeping should show at one moment. A selection of -1 means no
// work is selected. The pane's text has plain \n breaks although the memo files use \r\n, and hint
// is UTF-8.
struct State {
    gallerio::MemoKind tag;
    const char* hint;
    QString pane;
    int selection;
    bool rflg;
};

// Uses EXPECT for all five parts, so one run shows every part that is off. The where text tells
// which step of a longer test failed, since the line reported lies in this helper.
void expectState(ShellWorld& w, const State& s, const char* where)
{
    EXPECT_EQ(w.F().works().memo().tag, s.tag) << where;
    EXPECT_EQ(w.hint(), QString::fromUtf8(s.hint)) << where;
    EXPECT_EQ(w.pane(), s.pane) << where;
    EXPECT_EQ(w.list()->itemIndex(), s.selection) << where;
    EXPECT_EQ(w.F().works().RFLG(), s.rflg) << where;
}

const char* const kWorkHint = "作品のメモ";
const char* const kDateHint = "日にちのメモ";

// Three works, two with memos, and two date memos.
class SelectionTest : public ::testing::Test
{
protected:
    // Leaves start() to the tests, so that they can add pictures first and then read the state
    // right after start-up. C has no memo, which gives the empty-pane case. 2020_03_17 is the day
    // the tests expect as today.
    void SetUp() override
    {
        w.work(w.shared, "A.mwx");
        w.work(w.shared, "B.mwx");
        w.work(w.shared, "C.mwx");
        w.file(w.shared, "A.txt", memoFile("memo A\r\n"));
        w.file(w.shared, "B.txt", memoFile("memo B\r\n"));
        w.file(w.shared, "2020_03_17.txt", memoFile("today\r\n"));
        w.file(w.shared, "2020_03_10.txt", memoFile("tenth\r\n"));
    }
    ShellWorld w;
};

// ---- The state table -----------------------------------------------------------------------

TEST(SelectionState, StartUpWithAnEmptyFolder)
{
    // A plain TEST with its own world, because the fixture would put works into the folder. With
    // no work to select, start-up has to fall back to today's date memo.
    ShellWorld w;
    w.file(w.shared, "2020_03_17.txt", memoFile("today\r\n"));
    w.start();
    expectState(w, {gallerio::DateMemo, kDateHint, "today\n", -1, false}, "start-up, empty");
}

TEST_F(SelectionTest, StartUpWithWorks)
{
    // With works present the first one is selected at start-up, so its memo wins over the date
    // memo for today, which exists here too.
    w.start();
    expectState(w, {gallerio::WorkMemo, kWorkHint, "memo A\n", 0, false}, "start-up, works");
}

TEST_F(SelectionTest, LeftPressSelectsAtOnceAndTheReleaseReportsIt)
{
    w.start();
    w.press(1);
    // The press moved the selection and loaded the memo before the release.
    expectState(w, {gallerio::WorkMemo, kWorkHint, "memo B\n", 1, false}, "after the press");
    // The release must leave the state as the press made it. MNOW holds the memo's name with a
    // leading slash and BKF the whole path, so both are checked.
    w.release(1);
    expectState(w, {gallerio::WorkMemo, kWorkHint, "memo B\n", 1, false}, "after the release");
    EXPECT_EQ(w.F().works().memo().MNOW, QStringLiteral("/B.txt"));
    EXPECT_EQ(w.F().works().memo().BKF, w.shared + "/B.txt");
    // C has no C.txt. The pane must be emptied and not keep B's text, while the tag and the hint
    // still say that a work's memo is shown.
    w.click(2);
    expectState(w, {gallerio::WorkMemo, kWorkHint, "", 2, false}, "a work without memo");
}

TEST_F(SelectionTest, KeysMoveTheSelection)
{
    w.start();
    w.key(Qt::Key_Down);
    expectState(w, {gallerio::WorkMemo, kWorkHint, "memo B\n", 1, false}, "down");
    w.key(Qt::Key_Down);
    expectState(w, {gallerio::WorkMemo, kWorkHint, "", 2, false}, "down again");
    w.key(Qt::Key_Home);
    expectState(w, {gallerio::WorkMemo, kWorkHint, "memo A\n", 0, false}, "home");
    // A letter key jumps to the work whose name starts with it: from A at row 0 straight to C at
    // row 2.
    w.key(Qt::Key_C);
    expectState(w, {gallerio::WorkMemo, kWorkHint, "", 2, false}, "typing a name");
}

TEST_F(SelectionTest, KeysWithoutSelection)
{
    w.start();
    // This button drops the selection and brings up today's memo, which is how these tests reach
    // the state with no work selected.
    QTest::mouseClick(w.F().SpeedButton6, Qt::LeftButton);
    // A key that moves nothing selects nothing.
    w.key(Qt::Key_Return);
    w.key(Qt::Key_Shift);
    expectState(w, {gallerio::DateMemo, kDateHint, "today\n", -1, false}, "Enter");
    // An arrow selects a work (which one depends on the row the list keeps as current).
    w.key(Qt::Key_Down);
    EXPECT_GE(w.list()->itemIndex(), 0);
    EXPECT_EQ(w.F().works().memo().tag, gallerio::WorkMemo);
    EXPECT_EQ(w.hint(), QStringLiteral("作品のメモ"));
}

TEST_F(SelectionTest, RightPressOnASelectedWorkGoesToTheDateMemo)
{
    w.start();
    // Choosing the 10th before selecting B shows that the right press returns to the day last
    // chosen. If it went to today instead, the pane would read "today".
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    w.click(1);
    w.press(1, Qt::RightButton);
    expectState(w, {gallerio::DateMemo, kDateHint, "tenth\n", -1, true}, "right press");
    EXPECT_EQ(w.F().works().memo().BKF, w.shared + "/2020_03_10.txt");
}

TEST_F(SelectionTest, RightPressWithoutSelectionChangesNothing)
{
    w.start();
    QTest::mouseClick(w.F().SpeedButton6, Qt::LeftButton);
    // The typed x is an unsaved edit. Seeing "today\nx" afterwards proves that the right press
    // neither reloaded the pane nor threw the edit away.
    w.type("x");
    w.press(1, Qt::RightButton);
    expectState(w, {gallerio::DateMemo, kDateHint, "today\nx", -1, false},
                "right press, none selected");

    // With RFLG already set by an earlier right press, it stays set.
    w.click(0);
    // A right click on the selected work sets RFLG and clears the selection. The next right press
    // then finds nothing selected, and must leave both the flag and the chosen day's memo alone.
    w.click(0, Qt::RightButton);
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    w.press(1, Qt::RightButton);
    expectState(w, {gallerio::DateMemo, kDateHint, "tenth\n", -1, true}, "second right press");
}

TEST_F(SelectionTest, CalendarClickShowsTheDaysMemo)
{
    w.start();
    w.click(1);
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    expectState(w, {gallerio::DateMemo, kDateHint, "tenth\n", -1, false}, "calendar");
    EXPECT_EQ(w.F().works().memo().DNOW, QStringLiteral("/2020_03_10.txt"));
    EXPECT_EQ(w.F().works().memo().BKF, w.shared + "/2020_03_10.txt");
    // No picture is stored for this day, so the preview must be empty as well.
    EXPECT_TRUE(w.F().Image4->picture().isNull());

    // Typing, then another day: the first day's memo is written.
    w.type("x");
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 11));
    expectState(w, {gallerio::DateMemo, kDateHint, "", -1, false}, "a day without memo");
    // The pane held "tenth", a break and "x". Saving turns breaks into \r\n and ends the last line
    // too, which gives tenth\r\nx\r\n.
    EXPECT_EQ(readBytes(w.shared + "/2020_03_10.txt"), memoFile("tenth\r\nx\r\n"));
}

TEST_F(SelectionTest, CalendarClickKeepsRflg)
{
    w.start();
    // Row 0 is already selected after start-up, so this single right press is enough to set RFLG.
    w.press(0, Qt::RightButton);
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    EXPECT_TRUE(w.F().works().RFLG());
}

TEST_F(SelectionTest, FolderButtonShowsTodaysDateMemo)
{
    w.start();
    // Moves the calendar off today first. Otherwise the check of the selected date below would
    // pass even if the button left the calendar alone.
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    w.click(1);
    QTest::mouseClick(w.F().SpeedButton6, Qt::LeftButton);
    expectState(w, {gallerio::DateMemo, kDateHint, "today\n", -1, false}, "folder button");
    EXPECT_EQ(w.F().MonthCalendar1->selectedDate(), QDate(2020, 3, 17));
}

TEST_F(SelectionTest, PreviewFollowsTheMemoShown)
{
    // Only B and the 10th get a picture. The steps below go A, B, C, the 10th, today, so the
    // expected preview changes at each step, and either a picture left over or one not loaded is
    // noticed.
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(w.shared + "/B.bmp", "BMP"));
    ASSERT_TRUE(picture.save(w.shared + "/2020_03_10.bmp", "BMP"));
    w.start();
    EXPECT_FALSE(w.F().Image4->hasPicture());
    w.key(Qt::Key_Down);
    EXPECT_TRUE(w.F().Image4->hasPicture());
    w.key(Qt::Key_Down);
    EXPECT_FALSE(w.F().Image4->hasPicture());
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    EXPECT_TRUE(w.F().Image4->hasPicture());
    QTest::mouseClick(w.F().SpeedButton6, Qt::LeftButton);
    EXPECT_FALSE(w.F().Image4->hasPicture());
}

// ---- Memo bytes ----------------------------------------------------------------------------

enum class Move { Mouse, Key };
const Move kMoves[] = {Move::Mouse, Move::Key};
const char* name(Move m)
{
    return m == Move::Mouse ? "mouse" : "key";
}

// The click goes to row 1 directly, but the Down key is relative: the selection must be on row 0
// when this is called, as it is after start-up or after an Up from row 1.
void moveToSecond(ShellWorld& w, Move m)
{
    if (m == Move::Mouse)
        w.click(1);
    else
        w.key(Qt::Key_Down);
}

// Types text into the pane, a line break as the Return key; a character keys cannot type (a
// full-width space) comes in as the input method gives it.
void typeLines(ShellWorld& w, const QString& text)
{
    // Return is pressed between pieces, not after each one. "a\nb" splits into two pieces and one
    // Return; "\n\n" splits into three empty pieces and two Returns.
    const QStringList pieces = text.split('\n');
    for (int i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            QTest::keyClick(w.F().Memo2, Qt::Key_Return);
        for (const QChar c : pieces[i]) {
            if (c.unicode() < 0x80)
                w.type(QString(c));
            else
                w.F().Memo2->insertPlainText(QString(c));
        }
    }
}

// One edit of A's memo and the file it must leave. An empty QByteArray stands for "no file" on
// both sides, never for a file of zero bytes.
struct EditCase {
    const char* name;
    QByteArray before; // A.txt before; empty: no file
    QString typed;     // the pane's whole text after the edit
    QByteArray after;  // A.txt after moving on; empty: no file
};

TEST(MemoBytes, EditedMemoIsWrittenWhenTheSelectionMoves)
{
    // Text made only of blanks and breaks, full-width spaces included, counts as no memo: no file
    // is created, and an existing one is removed. Blanks between words are kept as typed. The last
    // case types exactly what B.txt holds, so a save that compared the text with the next memo
    // would lose it.
    const std::vector<EditCase> cases = {
        {"abc into an empty memo", "", "abc", memoFile("abc\r\n")},
        {"two lines", "", "a\nb", memoFile("a\r\nb\r\n")},
        {"two empty lines", "", "\n\n", ""},
        {"blanks into an empty memo", "", QStringLiteral(" \u3000\n \n"), ""},
        {"a blank line between words", "", "a\n \nb", memoFile("a\r\n \r\nb\r\n")},
        {"cleared memo", memoFile("old\r\n"), "", ""},
        {"one empty line", memoFile("old\r\n"), "\n", ""},
        {"old text replaced by blanks", memoFile("old\r\n"), QStringLiteral("\u3000 \n"), ""},
        {"the old text typed into a new memo", "", "memo B", memoFile("memo B\r\n")},
    };
    for (const Move m : kMoves) {
        for (const EditCase& c : cases) {
            // A new world for each case and each way of moving, so no file or selection carries
            // over from the case before.
            ShellWorld w;
            w.work(w.shared, "A.mwx");
            w.work(w.shared, "B.mwx");
            w.file(w.shared, "B.txt", memoFile("memo B\r\n"));
            if (!c.before.isEmpty())
                w.file(w.shared, "A.txt", c.before);
            w.start();
            // Empties the pane so that c.typed becomes its whole text and is not added to the old
            // memo. In the "cleared memo" case this is the entire edit.
            w.clearPaneByKeys();
            typeLines(w, c.typed);
            moveToSecond(w, m);
            const QString where = QString("%1, %2").arg(name(m), c.name);
            // Comparing bytes alone could not tell a missing file from an empty one, so existence
            // is checked separately.
            EXPECT_EQ(QFile::exists(w.shared + "/A.txt"), !c.after.isEmpty())
                << where.toStdString();
            EXPECT_EQ(readBytes(w.shared + "/A.txt"), c.after) << where.toStdString();
            EXPECT_EQ(w.pane(), QStringLiteral("memo B\n")) << where.toStdString();
            EXPECT_EQ(w.hint(), QStringLiteral("作品のメモ")) << where.toStdString();
        }
    }
}

// The memo takes no tabs: Tab and Shift+Tab move between the controls, and tabs that came in
// another way (pasted) alone make no memo.
TEST(MemoBytes, TabMovesOnAndBlanksAloneMakeNoMemo)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.work(w.shared, "B.mwx");
    w.start();
    // Focus only takes effect in an active window, and without it the hasFocus() check and the
    // walk with Tab would have nothing to work on.
    QApplication::setActiveWindow(&w.F());
    QPlainTextEdit* memo = w.F().Memo2;
    memo->setFocus();
    ASSERT_TRUE(memo->hasFocus());
    // Each Tab goes to whichever control has the focus by then, so the walk passes through the
    // window as it would for a user. None of the nine may end up as text in the memo.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(w.pane(), QString());
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Tab);
    QWidget* next = QApplication::focusWidget();
    EXPECT_NE(next, memo);
    QTest::keyClick(next, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), memo);
    EXPECT_EQ(w.pane(), QString());

    // Inserting directly goes around the key handling, which is the way tabs can get into the pane
    // in this test.
    memo->insertPlainText(QStringLiteral("\t\t\t\n\t"));
    w.key(Qt::Key_Down);
    EXPECT_EQ(w.list()->itemIndex(), 1);
    EXPECT_FALSE(QFile::exists(w.shared + "/A.txt"));
    // The fake's record would show a write even if the file had been removed again, so this asks
    // for more than the missing file above.
    EXPECT_FALSE(w.fake.files.writes.contains(w.shared + "/A.txt"));
}

TEST(MemoBytes, MissingMemoStartsFromAnEmptyText)
{
    for (const Move m : kMoves) {
        ShellWorld w;
        w.work(w.shared, "A.mwx");
        w.work(w.shared, "B.mwx");
        w.work(w.shared, "C.mwx");
        w.file(w.shared, "A.txt", memoFile("memo A\r\n"));
        w.start();
        moveToSecond(w, m);
        ASSERT_EQ(w.pane(), QString());
        // Exactly the text the pane held before, typed into B's new memo.
        typeLines(w, "memo A\n");
        // B's pane now reads exactly as A's did. If the edit were judged against the text shown
        // before the move, it would look unchanged and B.txt would never be written.
        ASSERT_EQ(w.pane(), QStringLiteral("memo A\n"));
        if (m == Move::Mouse)
            w.click(2);
        else
            w.key(Qt::Key_Down);
        EXPECT_EQ(readBytes(w.shared + "/B.txt"), memoFile("memo A\r\n")) << name(m);
    }
}

// Leaves unedited memos in each way used here: click, keys, right press, calendar, both folder
// buttons and closing the window.
TEST(MemoBytes, MovingOnWithoutAnEditNeverRewrites)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.work(w.shared, "B.mwx");
    // Two of the texts have no final break. Saving adds one, as "abc" becomes abc\r\n in other
    // tests, so a needless save of these would change their bytes.
    const QByteArray a = memoFile("no break at the end");
    const QByteArray b = memoFile("two\r\nlines\r\n");
    const QByteArray d = memoFile("today");
    w.file(w.shared, "A.txt", a);
    w.file(w.shared, "B.txt", b);
    w.file(w.shared, "2020_03_17.txt", d);
    // Must come after the files are written and before start(), so that any later write replaces
    // the old time.
    for (const char* n : {"A.txt", "B.txt", "2020_03_17.txt"})
        age(w.shared + "/" + n);
    w.start();
    w.click(1);
    w.key(Qt::Key_Up);
    w.key(Qt::Key_Down);
    w.press(1, Qt::RightButton);
    w.release(1, Qt::RightButton);
    w.click(0);
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 17));
    QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
    QTest::mouseClick(w.F().SpeedButton6, Qt::LeftButton);
    w.F().close();

    EXPECT_EQ(readBytes(w.shared + "/A.txt"), a);
    EXPECT_EQ(readBytes(w.shared + "/B.txt"), b);
    EXPECT_EQ(readBytes(w.shared + "/2020_03_17.txt"), d);
    // The bytes of B.txt would come out the same from a needless save, so the modification times
    // and the fake's list of writes are checked too.
    for (const char* n : {"A.txt", "B.txt", "2020_03_17.txt"})
        EXPECT_EQ(mtime(w.shared + "/" + n), oldTime()) << n;
    EXPECT_TRUE(w.fake.files.writes.isEmpty()) << w.fake.files.writes.join(", ").toStdString();
    EXPECT_TRUE(w.fake.files.removes.isEmpty()) << w.fake.files.removes.join(", ").toStdString();
}

TEST(MemoBytes, ShiftJisDateMemoShowsCorrectly)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.file(w.shared, "2020_03_17.txt", kCp932Memo);
    w.file(w.shared, "2020_03_10.txt", kCp932Memo);
    w.start();
    // The right click on the selected work opens today's memo and the calendar opens the other
    // day's. Both paths have to recognise CP932.
    w.click(0, Qt::RightButton);
    EXPECT_EQ(w.pane(), QStringLiteral("びーのメモ\n"));
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    EXPECT_EQ(w.pane(), QStringLiteral("びーのメモ\n"));
    EXPECT_EQ(readBytes(w.shared + "/2020_03_10.txt"), kCp932Memo);
}

TEST(MemoBytes, ShiftJisWorkMemoIsShownAndRewrittenOnlyWhenEdited)
{
    for (const Move m : kMoves) {
        ShellWorld w;
        w.work(w.shared, "A.mwx");
        w.work(w.shared, "B.mwx");
        w.file(w.shared, "B.txt", kCp932Memo);
        w.start();
        moveToSecond(w, m);
        EXPECT_EQ(w.pane(), QStringLiteral("びーのメモ\n")) << name(m);
        // Returning to A leaves B unedited, so its CP932 bytes must stay. It also puts the
        // selection back on row 0, which the second moveToSecond needs.
        w.key(Qt::Key_Up);
        EXPECT_EQ(readBytes(w.shared + "/B.txt"), kCp932Memo) << name(m);

        moveToSecond(w, m);
        // The pane ends with a break, so "!" lands on a line of its own. Now that there is an
        // edit, the whole memo is written in the form memoFile gives and the CP932 bytes are gone.
        w.type("!");
        w.key(Qt::Key_Up);
        EXPECT_EQ(readBytes(w.shared + "/B.txt"), memoFile("びーのメモ\r\n!\r\n")) << name(m);
    }
}

TEST(MemoBytes, EditAfterStartUpIsSavedByTheFolderButton)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.start();
    w.type("abc");
    // This button switches to the personal folder. The edit has to be saved before the switch, or
    // A.txt would end up in the folder being entered, which the last check rules out.
    QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
    EXPECT_EQ(readBytes(w.shared + "/A.txt"), memoFile("abc\r\n"));
    EXPECT_FALSE(QFile::exists(w.personal + "/A.txt"));
}

TEST(MemoBytes, ClosingTheMainWindowSavesThePane)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.start();
    w.type("abc");
    w.F().close();
    EXPECT_EQ(readBytes(w.shared + "/A.txt"), memoFile("abc\r\n"));
    // Closing the main window saves the pane and leaves form2 showing.
    EXPECT_TRUE(w.form2->isVisible());
}

TEST(MemoBytes, UnreadableMemoNeverGetsAnotherMemosText)
{
    for (const Move m : kMoves) {
        ShellWorld w;
        w.work(w.shared, "A.mwx");
        w.work(w.shared, "B.mwx");
        w.work(w.shared, "C.mwx");
        w.file(w.shared, "A.txt", memoFile("memo A\r\n"));
        w.file(w.shared, "B.txt", memoFile("memo B\r\n"));
        // Reading B.txt fails through the fake although the file on disk is whole, so the test can
        // still compare its bytes directly.
        w.fake.files.readFailures << w.shared + "/B.txt";
        w.start();
        // An edit of A is pending when the unreadable memo is opened, so both the save of A and
        // the lock on B happen in one move.
        w.type("!");
        moveToSecond(w, m);
        // The edit of A went to A; B's pane is empty and takes no typing.
        EXPECT_EQ(readBytes(w.shared + "/A.txt"), memoFile("memo A\r\n!\r\n")) << name(m);
        EXPECT_EQ(w.list()->itemIndex(), 1) << name(m);
        EXPECT_EQ(w.pane(), QString()) << name(m);
        EXPECT_TRUE(w.F().Memo2->isReadOnly()) << name(m);
        w.type("zzz");
        EXPECT_EQ(w.pane(), QString()) << name(m);
        // The detecting reader of the press reports the failure; the key path stays silent.
        if (m == Move::Mouse) {
            ASSERT_EQ(w.errors().size(), 1u);
            EXPECT_TRUE(w.errors()[0].contains("B.txt"));
        } else {
            EXPECT_TRUE(w.errors().empty());
        }

        // Leaves the locked pane by way of C and a date memo and comes back to A. B.txt must stay
        // as it was, C must not gain a file, and the lock must be lifted once a readable memo is
        // shown.
        w.key(Qt::Key_Down);
        calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
        w.click(0);
        EXPECT_EQ(readBytes(w.shared + "/B.txt"), memoFile("memo B\r\n")) << name(m);
        EXPECT_FALSE(QFile::exists(w.shared + "/C.txt")) << name(m);
        EXPECT_FALSE(w.F().Memo2->isReadOnly()) << name(m);
        // The text comes from the file saved earlier: "memo A", and the "!" on its own line.
        EXPECT_EQ(w.pane(), QStringLiteral("memo A\n!\n")) << name(m);
    }
}

TEST(MemoBytes, AFolderInTheMemosPlaceTakesNoTyping)
{
    for (const Move m : kMoves) {
        ShellWorld w;
        w.work(w.shared, "A.mwx");
        w.work(w.shared, "B.mwx");
        // Makes a folder called B.txt, so something exists at the memo's path that cannot be read
        // or written as a file.
        QDir().mkpath(w.shared + "/B.txt");
        w.start();
        moveToSecond(w, m);
        EXPECT_EQ(w.list()->itemIndex(), 1) << name(m);
        EXPECT_EQ(w.pane(), QString()) << name(m);
        EXPECT_TRUE(w.F().Memo2->isReadOnly()) << name(m);
        w.type("zzz");
        EXPECT_EQ(w.pane(), QString()) << name(m);
        EXPECT_TRUE(QFileInfo(w.shared + "/B.txt").isDir()) << name(m);
    }
}

TEST(MemoBytes, ReadOnlyMediaDropMemoWritesSilently)
{
    ShellWorld w;
    QDir().mkpath(w.shared);
    w.work(w.shared, "A.mwx");
    w.work(w.shared, "B.mwx");
    w.file(w.shared, "B.txt", memoFile("memo B\r\n"));
    // Refusing to create files in the shared folder is what makes start-up set the DVD flag,
    // asserted below. Writes there are made to fail as well, so a save that was tried anyway could
    // not succeed.
    w.fake.files.createFailures[w.shared] = platform::kErrorAccessDenied;
    w.fake.files.writeFailureFolders << w.shared;
    w.start();
    ASSERT_TRUE(w.F().vars.DVD);
    w.type("abc");
    w.click(1);
    // An emptied memo would normally have its file removed. On such media B.txt must survive that
    // as well, and without a message.
    w.clearPaneByKeys();
    w.key(Qt::Key_Up);
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    EXPECT_TRUE(w.errors().empty());
    EXPECT_FALSE(QFile::exists(w.shared + "/A.txt"));
    EXPECT_EQ(readBytes(w.shared + "/B.txt"), memoFile("memo B\r\n"));
    EXPECT_EQ(w.F().works().memo().tag, gallerio::DateMemo);
}

// Away from read-only media, a memo the file server would not take is said, and the old memo
// stays whole.
TEST(MemoBytes, AMemoWriteThatFailsIsSaid)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.work(w.shared, "B.mwx");
    w.file(w.shared, "A.txt", memoFile("memo A\r\n"));
    // Only writing A.txt fails; it can still be read, so the pane is open for typing. The DVD flag
    // stays false, and that is why this failure is reported and not dropped.
    w.fake.files.writeFailures << w.shared + "/A.txt";
    w.start();
    ASSERT_FALSE(w.F().vars.DVD);
    w.click(0);
    w.type("abc");
    w.click(1);
    // Said once the move to the next work is over, with the next memo in the pane.
    EXPECT_TRUE(w.errors().empty());
    // The message waits in the event queue until the move is finished, so it appears only once
    // events are processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(w.errors().size(), 1u);
    EXPECT_TRUE(w.errors()[0].contains("A.txt"));
    EXPECT_EQ(readBytes(w.shared + "/A.txt"), memoFile("memo A\r\n"));
}

TEST(MemoBytes, UnreadableDateMemoIsReportedAndLocked)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.file(w.shared, "2020_03_10.txt", memoFile("tenth\r\n"));
    w.fake.files.readFailures << w.shared + "/2020_03_10.txt";
    w.start();
    // Edits A before the date memo is opened. Failing to read the new memo must not cost the old
    // one its edit, which is checked in A.txt at the end.
    w.type("!");
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    ASSERT_EQ(w.errors().size(), 1u);
    EXPECT_EQ(w.pane(), QString());
    EXPECT_TRUE(w.F().Memo2->isReadOnly());
    // Moving on from the locked pane must write nothing to the 10th, and must not create a memo
    // for the 11th out of it.
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 11));
    EXPECT_EQ(readBytes(w.shared + "/2020_03_10.txt"), memoFile("tenth\r\n"));
    EXPECT_EQ(readBytes(w.shared + "/A.txt"), memoFile("!\r\n"));
    EXPECT_FALSE(QFile::exists(w.shared + "/2020_03_11.txt"));
}

// ---- The proposed capture name -------------------------------------------------------------

TEST(CaptureName, EverySelectionAndOpenProposesTheWorksJpeg)
{
    ShellWorld w;
    w.work(w.shared, "abc.mwx");
    w.work(w.shared, "z.mwx");
    w.work(w.personal, "abc.mwx");
    w.start();
    // A reference to the dialog's own field, so clearing it below changes what the form holds, and
    // each check reads the current value.
    QString& proposed = w.form14->SavePictureDialog1.FileName;
    EXPECT_EQ(proposed, w.shared + "/abc.jpeg");

    // The order matters: the key moves from abc to z, and the later steps act on z, which is
    // already selected. Opening or pressing it again must still propose its name.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"key", [&] { w.key(Qt::Key_Down); }},
        {"press on the selected work", [&] { w.click(1); }},
        {"ひらく", [&] { QTest::mouseClick(w.F().SpeedButton1, Qt::LeftButton); }},
        {"double-click",
         [&] { QTest::mouseDClick(w.list()->viewport(), Qt::LeftButton, {}, w.rowCentre(1)); }},
        {"Enter", [&] { w.key(Qt::Key_Return); }},
    };
    for (const auto& [n, step] : steps) {
        // Without this, a step that sets nothing would pass on the name left by the step before.
        proposed.clear();
        step();
        EXPECT_EQ(proposed, w.shared + "/z.jpeg") << n;
    }

    // Switching folders and the calendar propose the day's picture that the pane then shows.
    QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
    // After the switch no work is selected, so the name comes from today's date and from the new
    // folder.
    EXPECT_EQ(proposed, w.personal + "/2020_03_17.jpeg");
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    EXPECT_EQ(proposed, w.personal + "/2020_03_10.jpeg");
    w.click(0);
    EXPECT_EQ(proposed, w.personal + "/abc.jpeg");
}

// ---- Memos written elsewhere too -----------------------------------------------------------

TEST_F(SelectionTest, AnEditAndAnotherWindowsTextAreBothKept)
{
    w.start();
    w.type("pupil");
    // Written behind the pane's back after the edit has begun, so the file no longer holds the
    // text the pane was loaded from.
    writeBytes(w.shared + "/A.txt", memoFile("teacher\r\n"));
    w.key(Qt::Key_Down);
    // The other window's text comes first, then the separating line, then the whole pane: the
    // loaded "memo A" and the typed "pupil". Neither text replaces the other.
    EXPECT_EQ(
        readBytes(w.shared + "/A.txt"),
        memoFile("teacher\r\n" + gallerio::kBothTextsLine.toUtf8() + "\r\nmemo A\r\npupil\r\n"));
    EXPECT_EQ(w.pane(), QStringLiteral("memo B\n"));
}

TEST_F(SelectionTest, AnUneditedPaneShowsTheNewerTextWhenTheWindowComesBack)
{
    w.start();
    writeBytes(w.shared + "/A.txt", memoFile("teacher\r\n"));
    // Called directly to stand for the window coming back. With no edit in the pane the newer text
    // can be loaded without losing anything.
    w.F().FormActivate();
    EXPECT_EQ(w.pane(), QStringLiteral("teacher\n"));
    w.key(Qt::Key_Down);
    EXPECT_EQ(readBytes(w.shared + "/A.txt"), memoFile("teacher\r\n")) << "not edited: not written";
}

TEST(MemoBytes, CharactersThePaneFoldsDoNotCountAsAnEdit)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.work(w.shared, "B.mwx");
    // A no-break space and a line separator, which the pane shows as a space and a break.
    const QByteArray odd = memoFile("a\xC2\xA0"
                                    "b\xE2\x80\xA8"
                                    "c\r\n");
    w.file(w.shared, "A.txt", odd);
    w.start();
    // The pane's text differs from the file's although nobody typed. An edit therefore has to be
    // judged against what the pane showed after loading; a comparison with the file's text would
    // rewrite the memo and lose both characters.
    EXPECT_EQ(w.pane(), QStringLiteral("a b\nc\n"));
    w.key(Qt::Key_Down);
    w.key(Qt::Key_Up);
    QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
    EXPECT_EQ(readBytes(w.shared + "/A.txt"), odd);
}

TEST(MemoBytes, ADamagedUtf8MemoIsShownAsUtf8AndKeptBesideAnEdit)
{
    ShellWorld w;
    w.work(w.shared, "A.mwx");
    w.work(w.shared, "B.mwx");
    // 0xFF never occurs in UTF-8, while the characters around it are valid. One bad byte must not
    // make the reader treat the whole memo as CP932.
    const QByteArray damaged("\xE3\x81\x82\xE3\x81\x84\xFF\xE3\x81\x86\xE3\x81\x88\r\n");
    w.file(w.shared, "A.txt", damaged);
    w.start();
    EXPECT_EQ(w.pane(), QString::fromUtf8("あい\xEF\xBF\xBDうえ\n"));
    // The end lies after the memo's last break, so the inserted character starts a new line.
    w.F().Memo2->moveCursor(QTextCursor::End);
    w.F().Memo2->insertPlainText(QStringLiteral("お"));
    w.key(Qt::Key_Down);
    EXPECT_EQ(readBytes(w.shared + "/A.txt"),
              memoFile(QString::fromUtf8("あい\xEF\xBF\xBDうえ\r\nお\r\n").toUtf8()));
    // The pane shows U+FFFD in place of the bad byte, so saving the edit cannot restore that byte.
    // The .bak file keeps the original bytes.
    EXPECT_EQ(readBytes(w.shared + "/A.txt.bak"), damaged);
}

} // namespace
} // namespace shelltest
