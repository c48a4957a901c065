// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window adds for pupils and teachers, through the real window: the calendar's
// diary marks, the search line, works appearing by themselves, the hint of a work without picture.

#include "tests/shell/ShellWorld.h"
#include "tests/support/Fixtures.h"

#include "launcher/works/WorksFolderReader.h"
#include "platform/widgets/StretchImage.h"
#include "portable/Fonts.h"

#include <QCalendarWidget>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <gtest/gtest.h>

namespace shelltest
{
namespace
{

using testing_support::calendarClick;

// A day counts as marked when its format is both underlined and bold. The calendar is asked by
// date, so this also works for a day that is not on the page shown.
bool marked(ShellWorld& w, const QDate& day)
{
    const QTextCharFormat f = w.F().MonthCalendar1->dateTextFormat(day);
    return f.fontUnderline() && f.fontWeight() == QFont::Bold;
}

// Another program changes the folder: a process of its own, as MicroWorlds EX is.
void otherProcess(const QString& program, const QStringList& args)
{
    // execute() returns when the process has ended, so the change is on disk by then. A failed
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(QProcess::execute(program, args), 0) << program.toStdString();
}

// Japanese text arrives through the input method, committed a word at a time.
void imeType(QWidget* widget, const QString& text)
{
    // No key press is involved, so only code that handles committed text sees this. sendEvent()
    // delivers at once, before it returns.
    QInputMethodEvent event;
    event.setCommitString(text);
    QCoreApplication::sendEvent(widget, &event);
}

// Runs the event loop while it polls, which lets the folder watch deliver its news, and gives up
// after 5000 ms. The result is false on a timeout, so callers assert it.
bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 5000);
}

// ---- Diary marks ---------------------------------------------------------------------------

class DiaryMarks : public ::testing::Test
{
protected:
    // The files are written before start(), because the start-up reading makes the first marks.
    // The two folders get different days, so a mark shows which folder it came from.
    void SetUp() override
    {
        w.work(w.shared, "A.mwx");
        w.file(w.shared, "2020_03_10.txt", memoFile("tenth\r\n"));
        // Its content is no picture and its suffix is in capitals, yet the day is expected to be
        // marked: the file's name decides.
        w.file(w.shared, "2020_03_05.JPEG", "not really a picture");
        w.file(w.shared, "2020_04_01.txt", memoFile("april\r\n"));
        w.file(w.personal, "2020_03_20.txt", memoFile("mine\r\n"));
        w.start();
    }
    ShellWorld w;
};

TEST_F(DiaryMarks, DaysWithAMemoOrPictureAreMarkedAtStartUp)
{
    EXPECT_TRUE(marked(w, QDate(2020, 3, 10)));
    EXPECT_TRUE(marked(w, QDate(2020, 3, 5)));
    EXPECT_FALSE(marked(w, QDate(2020, 3, 17)));
    EXPECT_FALSE(marked(w, QDate(2020, 3, 20))) << "a day of the other folder";
    EXPECT_EQ(w.F().MonthCalendar1->dateTextFormat(QDate(2020, 3, 10)).foreground().color(),
              QColor(255, 255, 0));
}

// A mark follows the memo file, not the typing. The 17th gains its mark when the move to the 18th
// saves the text; the 10th loses its mark when the move to a work deletes the emptied memo.
TEST_F(DiaryMarks, MarksComeAndGoWithTheMemos)
{
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 17));
    w.type("diary");
    EXPECT_FALSE(marked(w, QDate(2020, 3, 17))) << "not saved yet";
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 18));
    EXPECT_TRUE(marked(w, QDate(2020, 3, 17)));

    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    w.clearPaneByKeys();
    w.click(0); // the move deletes the emptied memo
    EXPECT_FALSE(QFile::exists(w.shared + "/2020_03_10.txt"));
    EXPECT_FALSE(marked(w, QDate(2020, 3, 10)));
    EXPECT_TRUE(marked(w, QDate(2020, 3, 5)));
}

TEST_F(DiaryMarks, AnotherMonthAndAnotherFolderAreMarkedForThemselves)
{
    // Only the month on the page carries marks: turning to April marks the 1st and takes the mark
    // from 10 March.
    w.F().MonthCalendar1->setCurrentPage(2020, 4);
    EXPECT_TRUE(marked(w, QDate(2020, 4, 1)));
    EXPECT_FALSE(marked(w, QDate(2020, 3, 10)));
    w.F().MonthCalendar1->setCurrentPage(2020, 3);

    // The personal folder has a memo for the 20th only. The shared folder's marks on the 5th and
    // 10th have to be taken off as the new one is set.
    QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
    EXPECT_TRUE(marked(w, QDate(2020, 3, 20)));
    EXPECT_FALSE(marked(w, QDate(2020, 3, 10)));
    EXPECT_FALSE(marked(w, QDate(2020, 3, 5)));
}

TEST(CalendarPlace, AllSixWeeksOfAMonthShowWithinTheCalendarsPlace)
{
    // With the fonts the program maps the forms' fonts to, as at program start.
    portable::registerFontSubstitutions();
    ShellWorld w;
    w.start();
    // January 2027 begins on a Friday: its 31st lies in the sixth week.
    w.F().MonthCalendar1->setSelectedDate(QDate(2027, 1, 31));
    QCoreApplication::processEvents();
    // QCalendarWidget offers no access to its table, so the view is looked up among its children.
    // Row 0 of the model holds the weekday names and the weeks follow.
    auto* view = w.F().MonthCalendar1->findChild<QTableView*>();
    ASSERT_NE(view, nullptr);
    const QAbstractItemModel* model = view->model();
    // With weeks from Sunday, row 1 ends with 1 and 2 January, rows 2 to 5 run from the 3rd to the
    // 30th, and the 31st, a Sunday, stands in column 0 of the last row.
    const int lastRow = model->rowCount() - 1;
    EXPECT_EQ(model->index(lastRow, 0).data().toInt(), 31) << "the sixth week";
    const QRect title = view->visualRect(model->index(0, 0));
    const QRect sixth = view->visualRect(model->index(lastRow, 0));
    EXPECT_GE(title.top(), 0) << "the weekday names are cut off";
    EXPECT_LE(sixth.bottom(), view->viewport()->height()) << "the sixth week is cut off";
    const int digits =
        QFontMetrics(w.F().MonthCalendar1->font()).tightBoundingRect("0123").height();
    for (int row = 0; row <= lastRow; ++row)
        EXPECT_GE(view->visualRect(model->index(row, 0)).height(), digits + 2) << row;
    const QRect calendar = w.F().MonthCalendar1->geometry();
    // QRect::bottom() is top + height - 1, so the last pixel row inside a panel 145 high is 144.
    EXPECT_LE(calendar.bottom(), w.F().Panel4->height() - 1);
    EXPECT_EQ(w.F().Panel4->height(), 145);
    EXPECT_EQ(w.F().Panel5->width(), 400);
}

// ---- Search --------------------------------------------------------------------------------

// The list says that nothing was found.
bool notFoundShown(ShellWorld& w)
{
    // The label may exist while hidden, so its text alone proves nothing; isVisible() also
    // requires the list around it to be showing.
    for (const QLabel* label : w.list()->findChildren<QLabel*>()) {
        if (label->isVisible() && label->text() == QStringLiteral("みつかりません"))
            return true;
    }
    return false;
}

class Search : public ::testing::Test
{
protected:
    // かめ is in one work's name and, in half-width letters, in the memo of 作品, so a search for it
    // has to look at both. Rows follow all(): click(2) selects ロボット, which that search hides and a
    // closed search has to bring back.
    void SetUp() override
    {
        for (const char* name : {"うさぎ.mwx", "かめ.mwx", "ロボット.mwx", "作品.mwx"})
            w.work(w.shared, QString::fromUtf8(name));
        w.file(w.shared, "作品.txt", memoFile("\xEF\xBD\xB6\xEF\xBE\x92 が あるく\r\n")); // ｶﾒ
        w.file(w.shared, "ロボット.txt", memoFile("robot memo\r\n"));
        w.start();
        w.click(2); // ロボット
    }
    QStringList all() const
    {
        return {QStringLiteral("うさぎ.mwx"), QStringLiteral("かめ.mwx"),
                QStringLiteral("ロボット.mwx"), QStringLiteral("作品.mwx")};
    }
    ShellWorld w;
};

struct Spelling {
    // Becomes part of the test's name, where GoogleTest takes only ASCII letters, digits and
    // underscores; the Japanese text could not serve.
    const char* name;
    const char* text;
};

void PrintTo(const Spelling& s, std::ostream* os)
{
    *os << s.name;
}

// Search already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SearchSpellings : public Search, public ::testing::WithParamInterface<Spelling>
{
};

TEST_P(SearchSpellings, FindTheSameWorksAndEscapeRestoresTheList)
{
    QTest::keyClick(&w.F(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w.F().searchOpen());
    EXPECT_TRUE(w.F().SearchEdit->hasFocus());
    // Typed one character after another, each a keystroke of its own.
    for (const QChar c : QString::fromUtf8(GetParam().text))
        imeType(w.F().SearchEdit, c);
    EXPECT_EQ(w.items(), QStringList({QStringLiteral("かめ.mwx"), QStringLiteral("作品.mwx")}));
    EXPECT_EQ(w.list()->itemIndex(), -1);
    EXPECT_EQ(w.pane(), QString()) << "the hidden work's memo is not on show";
    EXPECT_TRUE(w.F().Memo2->isReadOnly());
    EXPECT_FALSE(w.F().Image4->hasPicture());

    QTest::keyClick(w.F().SearchEdit, Qt::Key_Escape);
    EXPECT_FALSE(w.F().searchOpen());
    EXPECT_EQ(w.items(), all());
    EXPECT_EQ(w.list()->selectedText(), QStringLiteral("ロボット.mwx"));
    EXPECT_EQ(w.pane(), QStringLiteral("robot memo\n"));
    EXPECT_FALSE(w.F().Memo2->isReadOnly());
    EXPECT_EQ(w.F().works().memo().tag, gallerio::WorkMemo);
}

INSTANTIATE_TEST_SUITE_P(
    Kana, SearchSpellings,
    ::testing::Values(Spelling{"Hiragana", "かめ"}, Spelling{"Katakana", "カメ"},
                      Spelling{"HalfWidthKatakana", "ｶﾒ"}, Spelling{"Mixed", "かﾒ"}),
    [](const ::testing::TestParamInfo<Spelling>& info) { return std::string(info.param.name); });

TEST_F(Search, ClearingTheLineRestoresTheListAndTheSelection)
{
    QTest::mouseClick(w.F().SearchButton, Qt::LeftButton);
    ASSERT_TRUE(w.F().searchOpen());
    // The work's name is in katakana, so ROBO is found through its memo "robot memo", without
    // regard to case.
    QTest::keyClicks(w.F().SearchEdit, QStringLiteral("ROBO"));
    EXPECT_EQ(w.items(), QStringList{QStringLiteral("ロボット.mwx")});
    EXPECT_EQ(w.list()->itemIndex(), 0) << "the selected work is among the matches";
    // Emptying the line shows all works again but leaves the search open, unlike Escape.
    w.F().SearchEdit->clear();
    EXPECT_TRUE(w.F().searchOpen());
    EXPECT_EQ(w.items(), all());
    EXPECT_EQ(w.list()->selectedText(), QStringLiteral("ロボット.mwx"));
}

TEST_F(Search, AWorkChosenAmongTheMatchesStaysChosen)
{
    QTest::keyClick(&w.F(), Qt::Key_F, Qt::ControlModifier);
    imeType(w.F().SearchEdit, QStringLiteral("かめ"));
    // A choice made among the matches replaces the one from before the search, so Escape comes
    // back to かめ and not to ロボット.
    w.click(0); // かめ
    EXPECT_EQ(w.F().works().memo().MNOW, QStringLiteral("/かめ.txt"));
    QTest::keyClick(w.F().SearchEdit, Qt::Key_Escape);
    EXPECT_EQ(w.list()->selectedText(), QStringLiteral("かめ.mwx"));
}

TEST_F(Search, AMemoSavedWhileSearchingIsFoundAtOnce)
{
    QTest::keyClick(&w.F(), Qt::Key_F, Qt::ControlModifier);
    imeType(w.F().SearchEdit, QStringLiteral("うさ"));
    w.click(0); // うさぎ
    w.F().Memo2->moveCursor(QTextCursor::End);
    imeType(w.F().Memo2, QStringLiteral("ひみつ"));
    // The order shows here: the search runs on the memos as saved and finds nothing, and hiding
    // うさぎ then saves its edit. The next search finds the word.
    w.F().SearchEdit->setText(QStringLiteral("ヒミツ"));
    EXPECT_TRUE(w.items().isEmpty()) << "searched before it was saved";
    EXPECT_EQ(readBytes(w.shared + "/うさぎ.txt"), memoFile("ひみつ\r\n"))
        << "saved as its work was hidden";
    // Another spelling of the same word is needed: QLineEdit reports no textChanged when it is
    // given the text it already holds.
    w.F().SearchEdit->setText(QStringLiteral("ﾋﾐﾂ"));
    EXPECT_EQ(w.items(), QStringList{QStringLiteral("うさぎ.mwx")});
}

TEST_F(Search, CommandsActOnWhatTheListShows)
{
    // An edit still unsaved when the search hides its work. It has to reach ロボット.txt as the
    // selection goes.
    w.type("!");
    QTest::keyClick(&w.F(), Qt::Key_F, Qt::ControlModifier);
    imeType(w.F().SearchEdit, QStringLiteral("かめ"));
    ASSERT_EQ(w.list()->itemIndex(), -1);
    EXPECT_EQ(readBytes(w.shared + "/ロボット.txt"), memoFile("robot memo\r\n!\r\n"));

    // Typing into the empty pane writes nowhere.
    QTest::keyClicks(w.F().Memo2, QStringLiteral("lost?"));
    EXPECT_EQ(w.pane(), QString());

    QStringList asked;
    w.F().OpenPictureDialog1 = [&](QWidget*, const QString& folder) {
        asked << folder;
        return QStringList();
    };
    QTest::mouseClick(w.F().SpeedButton1, Qt::LeftButton); // ひらく
    EXPECT_EQ(asked, QStringList{w.shared}) << "none selected: the folder command";
    EXPECT_TRUE(w.fake.shell.requests.empty()) << "the hidden work is not opened";

    QTest::mouseClick(w.F().SpeedButton4, Qt::LeftButton); // わたしへコピー
    ASSERT_EQ(w.fake.dialogs.shown.size(), 1u);
    EXPECT_TRUE(w.fake.dialogs.shown[0].text.contains(QStringLiteral(" ぜんぶ ")));
    QWidget* owner = w.form1.get();
    const QString s = w.shared;
    const QString p = w.personal;
    // Three patterns for each work shown, in list order, then the sounds of the whole folder,
    // which are copied without a prompt. The question says ぜんぶ, all, but うさぎ and ロボット are hidden
    // and must not appear here.
    const std::vector<platform::CopyRequest> shown = {
        {owner, s + "/かめ*.mwx", p, 0},
        {owner, s + "/かめ*.mwa", p, 0},
        {owner, s + "/かめ*.jpeg", p, 0},
        {owner, s + "/作品*.mwx", p, 0},
        {owner, s + "/作品*.mwa", p, 0},
        {owner, s + "/作品*.jpeg", p, 0},
        {owner, s + "/*.wav", p, platform::kFofNoConfirmation},
        {owner, s + "/*.mid", p, platform::kFofNoConfirmation},
    };
    EXPECT_EQ(w.fake.copier.requests, shown);
}

TEST_F(Search, NothingFoundIsSaidInTheListAndNothingIsCopied)
{
    QTest::keyClick(&w.F(), Qt::Key_F, Qt::ControlModifier);
    imeType(w.F().SearchEdit, QStringLiteral("ぞう"));
    EXPECT_TRUE(w.items().isEmpty());
    EXPECT_TRUE(notFoundShown(w));
    // With no work on show an error box comes in place of the question, and no request is made.
    QTest::mouseClick(w.F().SpeedButton4, Qt::LeftButton);
    EXPECT_TRUE(w.fake.copier.requests.empty());
    ASSERT_EQ(w.fake.dialogs.shown.size(), 1u);
    EXPECT_EQ(w.fake.dialogs.shown[0].kind, QStringLiteral("error"));

    w.F().SearchEdit->setText(QStringLiteral("う"));
    EXPECT_FALSE(notFoundShown(w));
}

struct LeaveLine {
    const char* name;
    Qt::Key key;
};

void PrintTo(const LeaveLine& l, std::ostream* os)
{
    *os << l.name;
}

class SearchLineKeys : public Search, public ::testing::WithParamInterface<LeaveLine>
{
};

TEST_P(SearchLineKeys, SelectTheFirstResultAndTheNextDownTheSecond)
{
    QTest::keyClick(&w.F(), Qt::Key_F, Qt::ControlModifier);
    imeType(w.F().SearchEdit, QStringLiteral("かめ"));
    // The first key leaves the search line and selects row 0; it must not also act in the list, or
    // 作品 would be selected already.
    QTest::keyClick(w.F().SearchEdit, GetParam().key);
    EXPECT_TRUE(w.list()->hasFocus());
    EXPECT_EQ(w.list()->selectedText(), QStringLiteral("かめ.mwx"));
    EXPECT_EQ(w.F().works().memo().MNOW, QStringLiteral("/かめ.txt"));
    EXPECT_FALSE(w.F().Memo2->isReadOnly());
    w.key(Qt::Key_Down);
    EXPECT_EQ(w.list()->selectedText(), QStringLiteral("作品.mwx"));
    EXPECT_EQ(w.pane(), QString::fromUtf8("\xEF\xBD\xB6\xEF\xBE\x92 が あるく\n"));
}

INSTANTIATE_TEST_SUITE_P(Keys, SearchLineKeys,
                         ::testing::Values(LeaveLine{"Down", Qt::Key_Down},
                                           LeaveLine{"Enter", Qt::Key_Return}),
                         [](const ::testing::TestParamInfo<LeaveLine>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(Search, DownKeepsAWorkAlreadyChosenAmongTheResults)
{
    QTest::keyClick(&w.F(), Qt::Key_F, Qt::ControlModifier);
    imeType(w.F().SearchEdit, QStringLiteral("ロ"));
    QTest::keyClick(w.F().SearchEdit, Qt::Key_Down);
    EXPECT_EQ(w.list()->selectedText(), QStringLiteral("ロボット.mwx"));
    EXPECT_TRUE(w.list()->hasFocus());
}

TEST_F(Search, EscapeClosesFromTheListAndFromAnUneditedMemo)
{
    // Escape is pressed in three places while the search is open: in the list, in an unedited
    // memo, and in a memo with an edit, where the line stays open and the text is kept.
    QTest::keyClick(&w.F(), Qt::Key_F, Qt::ControlModifier);
    imeType(w.F().SearchEdit, QStringLiteral("ロ"));
    QTest::keyClick(w.list(), Qt::Key_Escape);
    EXPECT_FALSE(w.F().searchOpen()) << "from the list";
    EXPECT_EQ(w.items(), all());

    QTest::keyClick(&w.F(), Qt::Key_F, Qt::ControlModifier);
    imeType(w.F().SearchEdit, QStringLiteral("ロ"));
    w.F().Memo2->setFocus();
    QTest::keyClick(w.F().Memo2, Qt::Key_Escape);
    EXPECT_FALSE(w.F().searchOpen()) << "from the memo holding no edit";

    QTest::keyClick(&w.F(), Qt::Key_F, Qt::ControlModifier);
    imeType(w.F().SearchEdit, QStringLiteral("ロ"));
    w.type("x");
    QTest::keyClick(w.F().Memo2, Qt::Key_Escape);
    EXPECT_TRUE(w.F().searchOpen()) << "the memo is being edited";
    EXPECT_EQ(w.pane(), QStringLiteral("robot memo\nx"));
}

TEST_F(Search, TheMagnifierOpensAndClosesTheLine)
{
    QTest::mouseClick(w.F().SearchButton, Qt::LeftButton);
    ASSERT_TRUE(w.F().searchOpen());
    imeType(w.F().SearchEdit, QStringLiteral("かめ"));
    QTest::mouseClick(w.F().SearchButton, Qt::LeftButton);
    EXPECT_FALSE(w.F().searchOpen());
    EXPECT_EQ(w.items(), all());
    EXPECT_EQ(w.list()->selectedText(), QStringLiteral("ロボット.mwx"));
}

TEST_F(Search, TheMagnifierMovesNoneOfTheBarsButtons)
{
    // At its design size, as on a screen with room (the offscreen one is 800 x 600).
    w.F().setMinimumSize(817, 606);
    QList<QRect> before;
    // The order is that of the expected rectangles below. SpeedButton3 and SpeedButton4 overlap,
    // as do 10 and 11, so the buttons are compared with the magnifier and not with one another.
    const QList<QToolButton*> bar{w.F().SpeedButton1, w.F().SpeedButton2, w.F().SpeedButton3,
                                  w.F().SpeedButton4, w.F().SpeedButton5, w.F().SpeedButton6,
                                  w.F().SpeedButton7, w.F().SpeedButton8, w.F().SpeedButton10,
                                  w.F().SpeedButton11};
    const QList<QRect> expected{
        {333, 6, 90, 60}, {431, 6, 90, 60}, {107, 7, 97, 60}, {107, 6, 97, 60}, {529, 6, 90, 60},
        {4, 5, 97, 60},   {5, 6, 97, 60},   {760, 0, 57, 72}, {625, 0, 47, 67}, {625, 0, 47, 67}};
    for (int i = 0; i < bar.size(); ++i)
        EXPECT_EQ(bar[i]->geometry(), expected[i]) << i;
    const QRect magnifier = w.F().SearchButton->geometry();
    for (QToolButton* b : bar) {
        // geometry() is relative to the parent. A button in another panel is shifted by that
        // panel's position to be compared in Panel1's coordinates: (4, 5) in a panel at (10, 0)
        // would become (14, 5).
        const QRect r = b->parentWidget() == w.F().Panel1
                            ? b->geometry()
                            : b->geometry().translated(b->parentWidget()->pos());
        EXPECT_FALSE(r.intersects(magnifier)) << b->toolTip().toStdString();
    }
}

// The works state keeps the pane's text in the pane's own form, without asking the pane.
TEST(PaneForm, IsWhatTheMemoPaneGivesBack)
{
    ShellWorld w;
    w.start();
    QString every;
    // Every 16-bit code point except zero and the surrogates, which are no characters by
    // themselves; the turtle added below supplies one valid pair.
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (!QChar::isSurrogate(c))
            every += QChar(static_cast<char16_t>(c));
    }
    every += QString::fromUtf8("\xF0\x9F\x90\xA2\r\n\r\r\n\n"); // a turtle, and breaks
    const QString form = gallerio::MemoPane::paneForm(every);
    w.F().setPaneText(every);
    EXPECT_EQ(w.pane(), form);
    EXPECT_EQ(gallerio::MemoPane::paneForm(form), form);
}

// ---- New works appear by themselves --------------------------------------------------------

class Watching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sixty works, w00 to w59, make a list long enough to scroll; the two-digit numbers keep
        // the name order equal to the number order.
        for (int i = 0; i < 60; ++i)
            w.work(w.shared, QStringLiteral("w%1.mwx").arg(i, 2, 10, QChar('0')));
        w.file(w.shared, "w01.txt", memoFile("one\r\n"));
        w.start();
    }
    ShellWorld w;
};

TEST_F(Watching, AWorkSavedByAnotherProgramAppearsWhileAMemoIsEdited)
{
    w.click(1); // w01
    w.type("more");
    // Created after the start-up reading and before the burst, so it counts only the readings that
    // the new files cause.
    QSignalSpy readings(&w.F().works().reader(), &gallerio::WorksFolderReader::changed);

    QStringList burst;
    for (const char* name : {"new.mwx", "new.mwa", "new.jpeg", "new2.mwx"})
        burst << w.shared + "/" + QString::fromUtf8(name);
    otherProcess(QStringLiteral("touch"), burst);
    ASSERT_TRUE(waitFor([&] { return w.items().contains(QStringLiteral("new2.mwx")); }));
    // The first refresh has been seen; this wait gives a needless second one the time to show
    // itself in the count.
    QTest::qWait(600);
    EXPECT_EQ(readings.count(), 1) << "one refresh for the burst";
    EXPECT_TRUE(w.items().contains(QStringLiteral("new.mwx")));
    // The new works sort before w01 and move it down, so the selection has to follow the work's
    // name and not its row.
    EXPECT_EQ(w.list()->selectedText(), QStringLiteral("w01.mwx"));
    EXPECT_EQ(w.pane(), QStringLiteral("one\nmore"));
    EXPECT_EQ(w.F().works().memo().BKF, w.shared + "/w01.txt");

    // The edit goes to its own memo at the next move.
    w.click(w.items().indexOf(QStringLiteral("new.mwx")));
    EXPECT_EQ(readBytes(w.shared + "/w01.txt"), memoFile("one\r\nmore\r\n"));
    EXPECT_FALSE(QFile::exists(w.shared + "/new.txt"));
    EXPECT_EQ(w.pane(), QString());
}

TEST_F(Watching, TheScrollPositionStaysWhenAWorkComesAboveIt)
{
    w.F().resize(817, 606);
    w.list()->scrollTo(w.list()->model()->index(30, 0), QAbstractItemView::PositionAtTop);
    const QString top = w.list()->itemText(w.list()->rowAt(QPoint(1, 1)));
    // Proves that the list did scroll; at the very top the last check would say little.
    ASSERT_NE(top, QStringLiteral("w00.mwx"));
    otherProcess(QStringLiteral("touch"), {w.shared + "/a_first.mwx"});
    ASSERT_TRUE(waitFor([&] { return w.items().first() == QStringLiteral("a_first.mwx"); }));
    // a_first.mwx goes in at row 0 and moves each later work down by one, so the view has to move
    // too to keep the same work on top.
    EXPECT_EQ(w.list()->itemText(w.list()->rowAt(QPoint(1, 1))), top);
}

TEST_F(Watching, ARemovedWorkLetsGoOfThePaneAfterItsEditIsSaved)
{
    w.click(1); // w01
    w.type("kept");
    otherProcess(QStringLiteral("rm"), {w.shared + "/w01.mwx"});
    ASSERT_TRUE(waitFor([&] { return !w.items().contains(QStringLiteral("w01.mwx")); }));
    // The edit is saved before the pane is emptied, though the work itself is gone: only the .mwx
    // was removed, and its memo stays.
    EXPECT_EQ(readBytes(w.shared + "/w01.txt"), memoFile("one\r\nkept\r\n"));
    EXPECT_EQ(w.list()->itemIndex(), -1);
    EXPECT_EQ(w.pane(), QString());
    EXPECT_TRUE(w.F().Memo2->isReadOnly()) << "no memo without a work";
    EXPECT_FALSE(w.F().Image4->hasPicture());
    w.key(Qt::Key_Down); // the selection comes back by keys
    EXPECT_GE(w.list()->itemIndex(), 0);
    EXPECT_FALSE(w.F().Memo2->isReadOnly());
    // Selecting another work must not write the emptied pane over w01's memo.
    EXPECT_EQ(readBytes(w.shared + "/w01.txt"), memoFile("one\r\nkept\r\n"));
}

TEST_F(Watching, WhereWatchingFailsTheFolderIsReadOnActivation)
{
    // As on a share: the watch cannot be relied on.
    w.F().folderWatch().watch(w.shared + "/no such folder");
    // A folder that does not exist cannot be watched, which puts the watch in the unreliable state
    // that this test needs.
    ASSERT_FALSE(w.F().folderWatch().reliable());
    writeBytes(w.shared + "/late.mwx", "MWX");
    w.F().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w.F()));
    // The window may have been active already, in which case activateWindow() changes nothing; the
    // event sent by hand makes sure that the handler runs.
    QEvent activation(QEvent::ActivationChange);
    QCoreApplication::sendEvent(&w.F(), &activation);
    EXPECT_TRUE(w.items().contains(QStringLiteral("late.mwx")));
    EXPECT_EQ(w.F().folderWatch().folder(), w.shared) << "watching the folder shown again";
}

// ---- A work without a picture --------------------------------------------------------------

TEST(NoPicture, AWorkWithoutPictureSaysHowToMakeOne)
{
    ShellWorld w;
    w.work(w.shared, "くるま.mwx");
    w.work(w.shared, "ふね.mwx");
    // ふね gets a picture under its own base name and くるま none. くるま is row 0 and is selected at
    // start-up, so the hint is there from the first.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(w.shared + "/ふね.bmp");
    w.start();
    QLabel* hint = w.F().NoPictureHint;
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().startsWith(QStringLiteral("くるま\n")));
    EXPECT_TRUE(hint->text().contains(QStringLiteral("「画面保存」")));
    w.click(1);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_TRUE(w.F().Image4->hasPicture());
    w.click(0);
    EXPECT_TRUE(hint->isVisible());
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 17));
    EXPECT_FALSE(hint->isVisible()) << "a day without picture shows the empty pane";
}

} // namespace
} // namespace shelltest
