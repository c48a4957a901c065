// SPDX-License-Identifier: GPL-3.0-or-later
// The works state without a window: the state table of selecting works, pressing the list,
// clicking the calendar and switching folders, and the one rule that saves the memo pane.

#include "launcher/works/WorksContext.h"
#include "launcher/works/Chikan.h"
#include "launcher/works/MemoFile.h"
#include "platform/FileError.h"
#include "tests/support/Fakes.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>

using namespace gallerio;
using testing_support::readBytes;
using testing_support::writeBytes;

namespace
{

// The UTF-8 byte order mark. Memo files are compared byte for byte in these tests, so an expected
// memo has to begin with it, while text expected in the pane does not.
const QByteArray kBom("\xEF\xBB\xBF");
const QString kWorkHint = QStringLiteral("作品のメモ");
const QString kDateHint = QStringLiteral("日にちのメモ");

// A works folder made in one line: names ending in ".mwx" become works, "name=text" a memo of
// that text (with its mark, as Gallerio writes it).
class SandBox
{
public:
    // The folder is made on construction, missing parents included, so one that a test never fills
    // can still be listed and is simply empty.
    explicit SandBox(const QString& path) : m_path(path) { QDir().mkpath(path); }
    // Adds to what is already in the folder, so a test can call it again after start-up to play
    // another program dropping files in. The files go straight to disk and are not counted in the
    // fake file system's writes.
    const SandBox& fill(const QStringList& entries) const
    {
        for (const QString& entry : entries) {
            // The first '=' divides name from text, so the text may contain more of them.
            // "A.txt=memo A\r\n" gives A.txt the mark and then "memo A\r\n"; line breaks are
            // written as given, so an entry needs its own \r\n.
            const qsizetype eq = entry.indexOf('=');
            if (eq < 0)
                writeBytes(m_path + '/' + entry, "MWX");
            else
                writeBytes(m_path + '/' + entry.left(eq), kBom + entry.mid(eq + 1).toUtf8());
        }
        return *this;
    }
    QString path(const QString& name) const { return m_path + '/' + name; }
    const QString& root() const { return m_path; }

private:
    QString m_path;
};

// The core with the platform faked around it, and what a window would show.
class Works
{
public:
    // The string pane plays the edit widget in both directions: textShown fills it, and the text
    // source hands it back when the context wants to know what was typed. A test therefore types
    // by assigning to pane. The connections are made before start(), so what start-up announces is
    // caught as well.
    Works()
        : shared(tmp.path() + "/shared"),
          personal(tmp.path() + "/personal"), folders{tmp.path() + "/shared",
                                                      tmp.path() + "/personal"},
          context(files, clock, folders)
    {
        QObject::connect(&context.pane(), &MemoPane::textShown,
                         [this](const QString& t) { pane = t; });
        context.pane().setTextSource([this] { return pane; });
        QObject::connect(&context, &WorksContext::captionChanged,
                         [this](const QString& t) { caption = t; });
        QObject::connect(&context.pane(), &MemoPane::subjectChanged,
                         [this](const QString& p, MemoKind) { preview = p; });
        QObject::connect(&context.pane(), &MemoPane::captureNameProposed,
                         [this](const QString& p) { captureName = p; });
        QObject::connect(&context, &WorksContext::calendarDateChanged,
                         [this](const QDate& d) { calendar = d; });
    }

    // Start-up as the window runs it: the shared folder entered, its first work selected.
    void start()
    {
        // startUp() comes first because it enters the folder whose first work is then asked for.
        // In an empty folder no row is clicked, and the date memo that start-up showed stays in
        // the pane.
        context.startUp();
        calendar = clock.today();
        if (context.selectFirstWork())
            context.listClicked(0);
    }
    // A left press on a row, then its release reporting the changed selection.
    void leftClick(int row)
    {
        // The second argument tells a right press from a left one. The press has to come before
        // the click, as the widget would report them.
        context.listPressed(row, false);
        context.listClicked(row);
    }
    // Presses the row that is selected now, which is -1 when there is none. No release follows; a
    // test that needs one calls listReleased() itself.
    void rightPress() { context.listPressed(context.selectedRow(), true); }
    // Moving by keys changes the selection with no press before it, so saving the old memo cannot
    // depend on listPressed() having run.
    void key(int row) { context.listClicked(row); }
    void calendarClick(const QDate& day)
    {
        // The widget already shows the new day when it reports a click, so the test's calendar is
        // moved before the context hears of it.
        calendar = day;
        context.calendarClicked(day);
    }
    void folderButton(bool personalFolder) { context.showFolder(personalFolder); }

    // The order of these members matters, since C++ initialises them as declared: tmp gives the
    // paths for shared, personal and folders, and files, clock and folders are passed to context.
    // Moving context up would hand it objects not yet constructed.
    QTemporaryDir tmp;
    testing_support::FakeFileSystem files;
    testing_support::FakeClock clock;
    SandBox shared;
    SandBox personal;
    WorksFolders folders;
    WorksContext context;
    QString pane;
    QString caption;
    QString preview;
    QString captureName;
    QDate calendar;
};

// ---- The state table -----------------------------------------------------------------------

struct Row {
    // Becomes the last part of the test's name, so it must be unique within the table and made of
    // letters and digits, as GoogleTest requires.
    const char* name;
    QStringList sharedFiles;
    // Runs after start-up but before the test begins to watch, so it can set up a state whose own
    // announcements are not checked. Only what event causes is recorded.
    std::function<void(Works&)> before;
    std::function<void(Works&)> event;
    MemoKind tag;
    QString hint;
    QString pane;
    // The row selected at the end, -1 for none.
    int selection;
    bool rflg;
};

// C has no memo, so moving to it shows an empty pane. 2020_03_17 is the day the fake clock gives
// as today; 2020_03_10 is a second day whose text tells a calendar click apart from a return to
// today.
const QStringList kFolder = {"A.mwx",
                             "B.mwx",
                             "C.mwx",
                             "A.txt=memo A\r\n",
                             "B.txt=memo B\r\n",
                             "2020_03_17.txt=today\r\n",
                             "2020_03_10.txt=tenth\r\n"};

void nothing(Works&) {}

class StateTable : public ::testing::TestWithParam<Row>
{
};

// Checks each event twice: the state it ends in, and the state visible at every announcement on
// the way. An announcement sent before the hint, pane or selection is settled fails even if the
// final state is right.
TEST_P(StateTable, GivesTheMemoKindHintPaneSelectionAndFlag)
{
    const Row& r = GetParam();
    Works w;
    w.shared.fill(r.sharedFiles);
    // The personal folder has a memo for the same day with other words, so the pane's text shows
    // which of the two folders was read.
    w.personal.fill({"2020_03_17.txt=personal today\r\n"});
    w.start();
    r.before(w);
    // What the window sees when the pane announces what it shows (the picture and the
    // capture's name follow it): the state the event ends in, never one half-way.
    struct Seen {
        QString subject;
        MemoKind kind;
        QString hint;
        QString pane;
        int selection;
    };
    std::vector<Seen> seen;
    // The lambda runs inside the emit, so it sees the context as it is at that moment. Works
    // connected its own slots earlier, and w.pane holds the new text here only if textShown was
    // sent before subjectChanged.
    QObject::connect(
        &w.context.pane(), &MemoPane::subjectChanged, [&](const QString& subject, MemoKind kind) {
            seen.push_back({subject, kind, w.context.hint(), w.pane, w.context.selectedRow()});
        });
    r.event(w);
    EXPECT_EQ(w.context.memo().tag, r.tag);
    EXPECT_EQ(w.context.hint(), r.hint);
    EXPECT_EQ(w.pane, r.pane);
    EXPECT_EQ(w.context.selectedRow(), r.selection);
    EXPECT_EQ(w.context.RFLG(), r.rflg);
    // For a row whose event is nothing the list is empty and this loop checks nothing; the
    // expectations above still cover the start-up state.
    for (const Seen& s : seen) {
        EXPECT_EQ(s.subject, w.context.memo().BKF);
        EXPECT_EQ(s.kind, r.tag);
        EXPECT_EQ(s.hint, r.hint);
        EXPECT_EQ(s.pane, r.pane);
        EXPECT_EQ(s.selection, r.selection);
    }
}

// The rows around the right press belong together. With A selected it drops the selection to -1,
// shows today's memo and sets RFLG. With nothing selected it changes nothing: the tenth stays in
// the pane with the flag false, and a flag already true stays true. A calendar click leaves the
// flag alone as well. Pressing the button of the folder already shown still goes back from the
// tenth to today.
INSTANTIATE_TEST_SUITE_P(
    WorksContext, StateTable,
    ::testing::Values(
        Row{"StartUpWithAnEmptyFolder",
            {"2020_03_17.txt=today\r\n"},
            nothing,
            nothing,
            DateMemo,
            kDateHint,
            "today\n",
            -1,
            false},
        Row{"StartUpWithWorks", kFolder, nothing, nothing, WorkMemo, kWorkHint, "memo A\n", 0,
            false},
        Row{"LeftPressOnAWork", kFolder, nothing, [](Works& w) { w.leftClick(1); }, WorkMemo,
            kWorkHint, "memo B\n", 1, false},
        Row{"SelectionMovedByKeys", kFolder, nothing, [](Works& w) { w.key(1); }, WorkMemo,
            kWorkHint, "memo B\n", 1, false},
        Row{"RightPressWithAWorkSelected", kFolder, nothing, [](Works& w) { w.rightPress(); },
            DateMemo, kDateHint, "today\n", -1, true},
        Row{"RightPressWithNoneSelected", kFolder,
            [](Works& w) { w.calendarClick(QDate(2020, 3, 10)); }, [](Works& w) { w.rightPress(); },
            DateMemo, kDateHint, "tenth\n", -1, false},
        Row{"RightPressWithNoneSelectedKeepsTheFlag", kFolder, [](Works& w) { w.rightPress(); },
            [](Works& w) { w.rightPress(); }, DateMemo, kDateHint, "today\n", -1, true},
        Row{"CalendarClick", kFolder, nothing,
            [](Works& w) { w.calendarClick(QDate(2020, 3, 10)); }, DateMemo, kDateHint, "tenth\n",
            -1, false},
        Row{"CalendarClickKeepsTheFlag", kFolder, [](Works& w) { w.rightPress(); },
            [](Works& w) { w.calendarClick(QDate(2020, 3, 10)); }, DateMemo, kDateHint, "tenth\n",
            -1, true},
        Row{"FolderButton", kFolder, nothing, [](Works& w) { w.folderButton(true); }, DateMemo,
            kDateHint, "personal today\n", -1, false},
        Row{"FolderButtonOfTheFolderShown", kFolder,
            [](Works& w) { w.calendarClick(QDate(2020, 3, 10)); },
            [](Works& w) { w.folderButton(false); }, DateMemo, kDateHint, "today\n", -1, false}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---- What the window is told ---------------------------------------------------------------

TEST(WorksContext, ASelectionNamesTheMemoThePreviewAndTheCaptureName)
{
    Works w;
    w.shared.fill(kFolder);
    w.start();
    w.key(1);
    // MNOW is the memo's name with a leading slash, and BKF the full path: the folder followed by
    // "/B.txt". The capture's name has the same stem with .jpeg, so it changes with each selection
    // too.
    EXPECT_EQ(w.context.memo().MNOW, QStringLiteral("/B.txt"));
    EXPECT_EQ(w.context.memo().BKF, w.shared.path("B.txt"));
    EXPECT_EQ(w.preview, w.shared.path("B.txt")) << "the picture of B's memo: B's";
    EXPECT_EQ(w.captureName, w.shared.path("B.jpeg"));

    // B was selected until now; the click has to move the memo's path, the preview and the
    // capture's name from the work to the day together.
    w.calendarClick(QDate(2020, 3, 10));
    EXPECT_EQ(w.context.memo().DNOW, QStringLiteral("/2020_03_10.txt"));
    EXPECT_EQ(w.context.memo().BKF, w.shared.path("2020_03_10.txt"));
    EXPECT_EQ(w.preview, w.shared.path("2020_03_10.txt")) << "the day's picture";
    EXPECT_EQ(w.captureName, w.shared.path("2020_03_10.jpeg")) << "the day's picture shown";
}

TEST(WorksContext, AFolderSwitchNamesTheFolderAndGoesBackToToday)
{
    Works w;
    w.shared.fill(kFolder);
    w.personal.fill({"P.mwx"});
    w.start();
    // The calendar is moved off today first, otherwise the later check that the switch returns to
    // today would pass without anything having happened.
    w.calendarClick(QDate(2020, 3, 10));
    // The spy is made after start-up, so the count of one covers the switch alone and not the
    // entering of the shared folder.
    QSignalSpy shown(&w.context, &WorksContext::folderShown);
    w.folderButton(true);
    EXPECT_EQ(w.context.KIJUNDIRNOW(), w.tmp.path() + "/personal");
    EXPECT_EQ(w.caption, w.context.KIJUNDIRNOW());
    EXPECT_EQ(w.context.ListBox1Tag(), PersonalFolder);
    EXPECT_EQ(w.context.items(), QStringList({"P.mwx"}));
    EXPECT_EQ(w.calendar, w.clock.today());
    EXPECT_EQ(w.context.memo().DNOW, QStringLiteral("/2020_03_17.txt"));
    ASSERT_EQ(shown.count(), 1);
    // The signal's argument is true for the personal folder, the same sense as in showFolder().
    EXPECT_TRUE(shown.at(0).at(0).toBool());
}

TEST(WorksContext, OnlyARightPressedReleaseRereadsTheFolder)
{
    Works w;
    w.shared.fill(kFolder);
    w.start();
    // D.mwx is put on disk behind the context's back. The first release has no right press before
    // it and leaves the three known works; the one after rightPress() reads the folder again and
    // finds four.
    w.shared.fill({"D.mwx"});
    w.context.listReleased();
    EXPECT_EQ(w.context.items().size(), 3);
    w.rightPress();
    w.context.listReleased();
    EXPECT_EQ(w.context.items().size(), 4);
}

TEST(WorksContext, AFolderThatCannotBeReadEmptiesAndLocksThePane)
{
    Works w;
    w.shared.fill(kFolder);
    w.start();
    // The failure is set after start-up, so the shared folder was read normally and its works and
    // memo are there to be cleared.
    w.files.listFailures.insert(w.tmp.path() + "/personal");
    // The error reaches the caller, yet the switch is not undone. The caption already names the
    // new folder, and the list and pane are emptied and locked so that nothing of the old folder
    // can be edited under the new name.
    EXPECT_THROW(w.folderButton(true), platform::FileError);
    EXPECT_TRUE(w.context.items().isEmpty());
    EXPECT_EQ(w.pane, QString());
    EXPECT_TRUE(w.context.paneLocked());
    EXPECT_EQ(w.caption, w.tmp.path() + "/personal");
}

// ---- The search's state table ----------------------------------------------------------------

// A selected with its memo edited, B, and かめ; each case searches, refreshes and goes back.
struct SearchStep {
    const char* name;
    std::function<void(Works&)> steps;
    QStringList rows;
    QString selected;                // the selected work, empty for none
    QString pane;                    // what the pane shows
    bool locked;                     // the pane takes no typing
    std::optional<QByteArray> aMemo; // A.txt afterwards; nullopt: not written
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct as raw bytes.
void PrintTo(const SearchStep& s, std::ostream* os)
{
    *os << s.name;
}

class SearchTable : public ::testing::TestWithParam<SearchStep>
{
};

// Checks that after any mix of searching, refreshing and selecting, the rows, the selected work,
// its row number, the pane and its lock agree with each other, and that the edit made at the start
// was saved exactly when its work left the pane.
TEST_P(SearchTable, RowsSelectionAndPaneAreOneState)
{
    const SearchStep& c = GetParam();
    Works w;
    w.shared.fill({"A.mwx", "B.mwx", "かめ.mwx", "A.txt=memo A\r\n", "2020_03_10.txt=tenth\r\n"});
    w.start();
    // The edit has no break at its end, which tells two outcomes apart: "memo A\nmore" is the pane
    // left untouched, while "memo A\nmore\n" is the text saved and read back from the file.
    w.pane = "memo A\nmore";
    c.steps(w);
    EXPECT_EQ(w.context.rows(), c.rows);
    EXPECT_EQ(w.context.selectedItem(), c.selected);
    // No row has an empty name, so an empty c.selected gives -1 here, the same value selectedRow()
    // has for no selection.
    EXPECT_EQ(w.context.selectedRow(), c.rows.indexOf(c.selected));
    EXPECT_EQ(w.pane, c.pane);
    EXPECT_EQ(w.context.paneLocked(), c.locked);
    if (c.locked) {
        EXPECT_TRUE(w.preview.isEmpty()) << "the picture of a work no longer shown";
    }
    // Where no save is expected the file must still hold the bytes fill() gave it, so an early
    // save of the edit fails here too.
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), c.aMemo.value_or(kBom + "memo A\r\n"));
}

const QStringList kAll{"A.mwx", "B.mwx", "かめ.mwx"};
// The edit as it stands in the file: each \n of the pane becomes \r\n, and a last break is added
// where the pane had none.
const QByteArray kSaved = kBom + "memo A\r\nmore\r\n";

// An empty text clears the filter and brings every work back.
void search(Works& w, const char* text)
{
    w.context.setFilter(QString::fromUtf8(text));
}

// refreshListing() has to report a change whether A is showing in the list or hidden by the filter
// when its file goes; the table uses both.
void removeA(Works& w)
{
    QFile::remove(w.shared.path("A.mwx"));
    EXPECT_TRUE(w.context.refreshListing());
}

// The first two cases also fix how names match: "a" finds A.mwx, so case is ignored, and the
// katakana カメ finds the hiragana かめ.
INSTANTIATE_TEST_SUITE_P(
    WorksContext, SearchTable,
    ::testing::Values(
        SearchStep{"FilterShowingTheSelectedWorkKeepsItAndTheEdit",
                   [](Works& w) { search(w, "a"); },
                   {"A.mwx"},
                   "A.mwx",
                   "memo A\nmore",
                   false,
                   std::nullopt},
        SearchStep{"FilterHidingTheSelectedWorkSavesAndEmptiesThePane",
                   [](Works& w) { search(w, "カメ"); },
                   {"かめ.mwx"},
                   "",
                   "",
                   true,
                   kSaved},
        SearchStep{"EscapeRestoresTheHiddenWork",
                   [](Works& w) {
                       // Hiding A saves the edit and empties the pane, but A is remembered.
                       // Clearing the filter selects it again and reads its memo from disk, hence
                       // the break at the end of the expected text.
                       search(w, "カメ");
                       search(w, "");
                   },
                   kAll, "A.mwx", "memo A\nmore\n", false, kSaved},
        SearchStep{"TheHiddenWorkComesBackWithItsMatch",
                   [](Works& w) {
                       // "x" hides A although its file is A.mwx, so the extension is not part of
                       // what is searched. Finding A again by a second filter restores it just as
                       // clearing the filter does.
                       search(w, "x");
                       search(w, "A");
                   },
                   {"A.mwx"},
                   "A.mwx",
                   "memo A\nmore\n",
                   false,
                   kSaved},
        SearchStep{"NothingFound", [](Works& w) { search(w, "zzz"); }, {}, "", "", true, kSaved},
        SearchStep{"AWorkChosenAmongTheMatchesStaysChosen",
                   [](Works& w) {
                       // Choosing another work replaces the remembered one. かめ is row 0 among the
                       // matches and row 2 in the full list, and A does not come back. かめ has no
                       // memo, so its pane is empty but not locked.
                       search(w, "かめ");
                       w.key(0);
                       search(w, "");
                   },
                   kAll, "かめ.mwx", "", false, kSaved},
        SearchStep{"ACalendarClickWhileHiddenLetsTheWorkGo",
                   [](Works& w) {
                       // A click on the calendar puts a date memo in the pane, and A is forgotten.
                       // Clearing the filter must not bring A back over the day's text.
                       search(w, "かめ");
                       w.calendarClick(QDate(2020, 3, 10));
                       search(w, "");
                   },
                   kAll, "", "tenth\n", false, kSaved},
        SearchStep{"ARefreshRemovesTheHiddenWork",
                   [](Works& w) {
                       // The remembered work is gone from disk when the filter is cleared, so
                       // there is nothing to restore, and the pane stays empty and locked though
                       // works are listed.
                       search(w, "かめ");
                       removeA(w);
                       search(w, "");
                   },
                   {"B.mwx", "かめ.mwx"},
                   "",
                   "",
                   true,
                   kSaved},
        SearchStep{
            "ARefreshRemovesTheSelectedWork", removeA, {"B.mwx", "かめ.mwx"}, "", "", true, kSaved},
        SearchStep{"ARefreshKeepsTheSelectedWorkAndItsEdit",
                   [](Works& w) {
                       // 0.mwx sorts ahead of A and pushes it from row 0 to row 1. The selection
                       // follows the name and not the number, and the pane is not read again,
                       // which would lose the unsaved edit.
                       w.shared.fill({"0.mwx"});
                       EXPECT_TRUE(w.context.refreshListing());
                   },
                   {"0.mwx", "A.mwx", "B.mwx", "かめ.mwx"},
                   "A.mwx",
                   "memo A\nmore",
                   false,
                   std::nullopt},
        SearchStep{"ARefreshWhileFilteringShowsOnlyMatches",
                   [](Works& w) {
                       // Both new files are on disk, but a refresh applies the filter in force: Ab
                       // matches "a" and is listed, C does not and is left out.
                       search(w, "a");
                       w.shared.fill({"Ab.mwx", "C.mwx"});
                       EXPECT_TRUE(w.context.refreshListing());
                   },
                   {"A.mwx", "Ab.mwx"},
                   "A.mwx",
                   "memo A\nmore",
                   false,
                   std::nullopt}),
    [](const ::testing::TestParamInfo<SearchStep>& info) { return std::string(info.param.name); });

TEST(WorksContext, ABlankPaneIsNeverSavedAndTheNextWorkShowsItsMemo)
{
    Works w;
    // A has no memo file here, so an A.txt at the end could come only from a save of the blank
    // pane.
    w.shared.fill({"A.mwx", "B.mwx", "B.txt=memo B\r\n"});
    w.start();
    search(w, "B");
    ASSERT_EQ(w.context.rows(), QStringList{"B.mwx"});
    // The search has hidden A and left no memo in the pane. Text that gets there anyway belongs to
    // no work, and neither TSAVE() nor the move to B may write it.
    w.pane = "typed into nothing";
    w.context.TSAVE();
    w.leftClick(0);
    EXPECT_FALSE(QFile::exists(w.shared.path("A.txt")));
    EXPECT_EQ(w.pane, "memo B\n");
    EXPECT_FALSE(w.context.paneLocked());
}

TEST(WorksContext, SelectFirstRowSelectsTheFirstMatch)
{
    Works w;
    w.shared.fill(kFolder);
    w.start();
    // The filter hides the selected A and leaves one match, but does not select it by itself;
    // selectFirstRow() does that, and returns false when there are no rows.
    search(w, "b");
    EXPECT_EQ(w.context.selectedRow(), -1);
    EXPECT_TRUE(w.context.selectFirstRow());
    EXPECT_EQ(w.context.selectedItem(), "B.mwx");
    EXPECT_EQ(w.pane, "memo B\n");
    EXPECT_EQ(w.captureName, w.shared.path("B.jpeg"));
    search(w, "zzz");
    EXPECT_FALSE(w.context.selectFirstRow());
}

TEST(WorksContext, TwoViewsFollowTheSameRowsAndSelection)
{
    Works w;
    w.shared.fill(kFolder);
    // A second view that knows only the signals.
    QStringList rows;
    // -2 is no row and not the mark for none either, so a signal that never came would show in the
    // checks.
    int row = -2;
    // The row is read again with the rows because the same work can get another number: B is 0
    // while "b" filters the list and 1 once the filter is cleared.
    QObject::connect(&w.context, &WorksContext::rowsChanged, [&](const QStringList& r) {
        rows = r;
        row = w.context.selectedRow();
    });
    QObject::connect(&w.context, &WorksContext::selectionChanged, [&](int r) { row = r; });
    w.start();
    EXPECT_EQ(rows, w.context.rows());
    EXPECT_EQ(row, 0);
    w.key(2);
    EXPECT_EQ(row, 2);
    search(w, "b");
    EXPECT_EQ(rows, QStringList{"B.mwx"});
    EXPECT_EQ(row, -1);
    w.key(0);
    EXPECT_EQ(row, 0);
    search(w, "");
    EXPECT_EQ(rows, w.context.items());
    EXPECT_EQ(row, 1);
}

// ---- What the copy command copies ------------------------------------------------------------

TEST(WorksContext, AllMeansTheWorksTheListShows)
{
    Works w;
    w.shared.fill({"_old.mwx", "abc.mwx", "abcd.mwx", "かめ.mwx", "かめ2.mwx", "うさぎ.mwx",
                   "かめ2.txt=kame\r\n"});
    w.start();
    // A click on row -1 drops the selection start-up made. With a work selected the plan would be
    // for that one alone.
    w.context.listClicked(-1);
    ASSERT_EQ(w.context.selectedRow(), -1);

    const CopyPlan all = w.context.copyPlan();
    EXPECT_FALSE(all.filtered) << "without a filter: every work, the \"_\" ones too";
    EXPECT_EQ(all.F, QString());
    EXPECT_EQ(all.INM2, QStringLiteral("ぜんぶ"));

    search(w, "かめ");
    const CopyPlan shown = w.context.copyPlan();
    EXPECT_TRUE(shown.filtered);
    EXPECT_EQ(shown.INM2, QStringLiteral("ぜんぶ"));
    // The plan lists the names without .mwx and holds only the works that pass the filter.
    EXPECT_EQ(shown.shown, QStringList({"かめ", "かめ2"}));

    // Row numbers count the filtered rows, so 1 is かめ2. The filter is still set, but the selection
    // takes precedence and filtered turns false.
    w.key(1);
    const CopyPlan one = w.context.copyPlan();
    EXPECT_FALSE(one.filtered) << "a selected work is copied alone";
    EXPECT_EQ(one.F, QStringLiteral("かめ2"));
}

// ---- The one saving rule -------------------------------------------------------------------

struct Move {
    const char* name;
    std::function<void(Works&)> moveOn;
};

class EditedPane : public ::testing::TestWithParam<Move>
{
};

// Neither work has a memo at the start, so the bytes found in A.txt can come only from the pane.
// They have to be under A's name even though the event has already chosen another subject.
TEST_P(EditedPane, IsSavedToItsOwnMemoBeforeTheNextIsShown)
{
    Works w;
    w.shared.fill({"A.mwx", "B.mwx"});
    w.start();
    w.pane = "abc";
    GetParam().moveOn(w);
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), kBom + "abc\r\n");
}

// The ways of leaving a memo, each of which has to save first. The right press and the calendar
// change from a work's memo to a day's, and the folder button changes the folder too, so a save
// made after the switch would go to the wrong file. Close calls TSAVE() directly, with nothing
// shown next.
INSTANTIATE_TEST_SUITE_P(
    WorksContext, EditedPane,
    ::testing::Values(Move{"LeftPress", [](Works& w) { w.leftClick(1); }},
                      Move{"Keys", [](Works& w) { w.key(1); }},
                      Move{"RightPress", [](Works& w) { w.rightPress(); }},
                      Move{"Calendar", [](Works& w) { w.calendarClick(QDate(2020, 3, 1)); }},
                      Move{"FolderButton", [](Works& w) { w.folderButton(true); }},
                      Move{"Close", [](Works& w) { w.context.TSAVE(); }}),
    [](const ::testing::TestParamInfo<Move>& info) { return std::string(info.param.name); });

TEST(WorksContext, AnUneditedPaneIsNeverWritten)
{
    Works w;
    w.shared.fill(kFolder);
    w.start();
    w.leftClick(1);
    // C has no memo and shows an empty pane. Leaving it must neither create a file nor delete one,
    // which is why removes are checked along with writes.
    w.key(2);
    w.calendarClick(QDate(2020, 3, 10));
    w.folderButton(true);
    EXPECT_TRUE(w.files.writes.isEmpty());
    EXPECT_TRUE(w.files.removes.isEmpty());
}

TEST(WorksContext, AClearedPaneDeletesItsMemo)
{
    Works w;
    w.shared.fill(kFolder);
    w.start();
    // An emptied pane means the memo is to go: the file is deleted, not left behind with only the
    // mark in it.
    w.pane.clear();
    w.key(1);
    EXPECT_FALSE(QFile::exists(w.shared.path("A.txt")));
    EXPECT_EQ(w.pane, "memo B\n");
}

TEST(WorksContext, ALockedPaneIsNeverSaved)
{
    Works w;
    w.shared.fill({"A.mwx", "B.mwx", "B.txt=memo B\r\n"});
    // Only B's memo fails to load. The pane is then locked, because saving whatever it held would
    // replace text that was never shown.
    w.files.readFailures.insert(w.shared.path("B.txt"));
    w.start();
    w.key(1);
    ASSERT_TRUE(w.context.paneLocked());
    w.pane = "typed into a locked pane";
    w.key(0);
    w.files.readFailures.clear();
    EXPECT_EQ(readBytes(w.shared.path("B.txt")), kBom + "memo B\r\n");
    // Nor may the text typed under the lock be saved to the work moved to, which has no memo of
    // its own.
    EXPECT_FALSE(QFile::exists(w.shared.path("A.txt")));
}

// A memo above the bound is shown read-only, its beginning under a short note, and never
// written back, whichever reader loads it; one at the bound stays editable.
TEST(WorksContext, AMemoTooLargeToEditIsShownReadOnlyAndNeverWritten)
{
    Works w;
    QByteArray big = kBom;
    // Whole lines are added until the size passes the limit, so the memo is over the bound by less
    // than one line and is valid UTF-8 throughout.
    while (big.size() <= kMemoEditLimit)
        big += QStringLiteral("ながい ろぐ の ぎょう\r\n").toUtf8();
    // Exactly at the bound: the mark, then limit minus mark minus 2 letters, then the 2 bytes of
    // \r\n add up to kMemoEditLimit.
    QByteArray fits = kBom + QByteArray(kMemoEditLimit - kBom.size() - 2, 'a') + "\r\n";
    w.shared.fill({"A.mwx", "B.mwx", "C.mwx"});
    writeBytes(w.shared.path("B.txt"), big);
    writeBytes(w.shared.path("C.txt"), fits);
    writeBytes(w.shared.path("2020_03_17.txt"), big);
    w.start(); // the date memo first, then A
    // Row 1 loads B's memo and -1 stands for clicking today, whose memo is equally large. Both
    // rounds end on C, so the typed text would be written on leaving if the lock did not hold.
    for (const int row : {1, -1}) {
        if (row < 0)
            w.calendarClick(w.clock.today()); // the detecting reader
        else
            w.key(row); // the UTF-8 reader
        EXPECT_TRUE(w.context.paneLocked()) << row;
        EXPECT_TRUE(w.pane.startsWith(kTooLargeMemoNote)) << row;
        EXPECT_TRUE(w.pane.contains(QStringLiteral("ながい ろぐ の ぎょう"))) << row;
        // Only the beginning is put in the pane; the bound here is in characters of the pane, not
        // bytes of the file.
        EXPECT_LT(w.pane.size(), 100000) << row;
        w.pane += "typed";
        w.key(2);
        EXPECT_FALSE(w.context.paneLocked());
        // Shown whole: its a's and one line break.
        EXPECT_GE(w.pane.size(), kMemoEditLimit - kBom.size() - 1);
    }
    EXPECT_EQ(readBytes(w.shared.path("B.txt")), big);
    EXPECT_EQ(readBytes(w.shared.path("2020_03_17.txt")), big);
}

TEST(WorksContext, PaneFormIsTheMemoPanesLineRule)
{
    // \r\n counts as one break and not two, and a lone \r is a break as well.
    EXPECT_EQ(MemoPane::paneForm("a\r\nb\rc\nd"), "a\nb\nc\nd");
    // The Unicode line and paragraph separators become plain breaks, and the no-break space an
    // ordinary one.
    EXPECT_EQ(MemoPane::paneForm(QString::fromUtf8("x\u2028y\u2029z\u00A0")), "x\ny\nz ");
}

// ---- Two writers ---------------------------------------------------------------------------

struct DiskChange {
    const char* name;
    QStringList sharedFiles;                       // before start-up
    std::function<void(const SandBox&)> meanwhile; // what another writer does to A.txt
    // Null and empty differ here: QString() leaves the pane alone, while "" clears it. The test
    // must ask isNull(), since isEmpty() would turn the clearing case into one without an edit.
    QString typed;                                 // the pupil's pane, or null for no edit
    std::optional<QByteArray> expected;            // A.txt afterwards; nullopt: no file
};

// The file expected after a merge: one mark, the other writer's text, the dividing line, then the
// pane's text. Both arguments bring their own final \r\n.
QByteArray both(const QByteArray& theirs, const QByteArray& ours)
{
    return kBom + theirs + kBothTextsLine.toUtf8() + "\r\n" + ours;
}

class TwoWriters : public ::testing::TestWithParam<DiskChange>
{
};

TEST_P(TwoWriters, NothingEitherWroteIsLost)
{
    const DiskChange& c = GetParam();
    Works w;
    w.shared.fill(c.sharedFiles);
    w.start();
    // The other writer acts after A was loaded and before it is left, so the file on disk no
    // longer matches what the pane started from. Moving to B then triggers the save.
    c.meanwhile(w.shared);
    if (!c.typed.isNull())
        w.pane = c.typed;
    w.key(1);
    const QString a = w.shared.path("A.txt");
    if (c.expected)
        EXPECT_EQ(readBytes(a), *c.expected);
    else
        EXPECT_FALSE(QFile::exists(a));
}

void teacherWrites(const SandBox& box)
{
    writeBytes(box.path("A.txt"), kBom + "teacher\r\n");
}

// The merge is kept for texts that really differ. An edit equal to the newer file is not doubled,
// a clearing does not delete words the pupil has not seen, and a file that was deleted is written
// again from the pane alone.
INSTANTIATE_TEST_SUITE_P(
    WorksContext, TwoWriters,
    ::testing::Values(DiskChange{"EditedWhileAnotherChangedIt",
                                 {"A.mwx", "B.mwx", "A.txt=memo A\r\n"},
                                 teacherWrites,
                                 "memo A\npupil",
                                 both("teacher\r\n", "memo A\r\npupil\r\n")},
                      DiskChange{"EditedWhileAnotherCreatedIt",
                                 {"A.mwx", "B.mwx"},
                                 teacherWrites,
                                 "pupil",
                                 both("teacher\r\n", "pupil\r\n")},
                      DiskChange{"AnotherWroteWithoutALastBreakInShiftJis",
                                 {"A.mwx", "B.mwx", "A.txt=memo A\r\n"},
                                 [](const SandBox& box) {
                                     // One character in Shift_JIS, with no mark and no line break.
                                     // The merged memo must hold it as UTF-8 with a break added,
                                     // or the dividing line would run on from it.
                                     writeBytes(box.path("A.txt"), "\x82\xA0"); // あ
                                 },
                                 "pupil",
                                 both("\xE3\x81\x82\r\n", "pupil\r\n")},
                      DiskChange{"EditedWhileAnotherDeletedIt",
                                 {"A.mwx", "B.mwx", "A.txt=memo A\r\n"},
                                 [](const SandBox& box) { QFile::remove(box.path("A.txt")); },
                                 "pupil",
                                 kBom + "pupil\r\n"},
                      DiskChange{"ClearedWhileAnotherChangedIt",
                                 {"A.mwx", "B.mwx", "A.txt=memo A\r\n"},
                                 teacherWrites,
                                 "",
                                 kBom + "teacher\r\n"},
                      DiskChange{"EditedToWhatAnotherWrote",
                                 {"A.mwx", "B.mwx", "A.txt=memo A\r\n"},
                                 teacherWrites,
                                 "teacher",
                                 kBom + "teacher\r\n"},
                      DiskChange{"NotEditedWhileAnotherChangedIt",
                                 {"A.mwx", "B.mwx", "A.txt=memo A\r\n"},
                                 teacherWrites,
                                 QString(),
                                 kBom + "teacher\r\n"},
                      DiskChange{"OnlyTheTimeChanged",
                                 {"A.mwx", "B.mwx", "A.txt=memo A\r\n"},
                                 [](const SandBox& box) {
                                     // The content stays the same and only the modification time
                                     // moves. That alone must not count as another writer's text,
                                     // so no dividing line is expected. ReadWrite opens the file
                                     // without truncating it, and setFileTime() needs it open.
                                     QFile f(box.path("A.txt"));
                                     ASSERT_TRUE(f.open(QIODevice::ReadWrite));
                                     ASSERT_TRUE(
                                         f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)),
                                                       QFileDevice::FileModificationTime));
                                 },
                                 "pupil",
                                 kBom + "pupil\r\n"}),
    [](const ::testing::TestParamInfo<DiskChange>& info) { return std::string(info.param.name); });

TEST(WorksContext, TheNewerTextIsShownWhenThePaneWasNotEdited)
{
    Works w;
    w.shared.fill({"A.mwx", "A.txt=memo A\r\n"});
    w.start();
    teacherWrites(w.shared);
    // The pane still equals what was loaded, so the refresh may replace it, and BKTEXT has to move
    // along with it.
    w.context.refresh();
    EXPECT_EQ(w.pane, "teacher\n");
    EXPECT_EQ(w.context.memo().BKTEXT, "teacher\n");

    // An edit is never replaced; it is kept with the other text when saved.
    w.pane = "pupil";
    writeBytes(w.shared.path("A.txt"), kBom + "teacher again\r\n");
    w.context.refresh();
    EXPECT_EQ(w.pane, "pupil");
    w.context.TSAVE();
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), both("teacher again\r\n", "pupil\r\n"));
}

// Two windows on one shared folder, editing and moving on in random order: every text a pupil
// typed and moved on from is in the memo at the end.
TEST(WorksContext, TwoWindowsInRandomOrderLoseNoText)
{
    // The seed is fixed and the standard defines this generator's output, so a failing trial comes
    // out the same on every run.
    std::mt19937 random(11);
    for (int trial = 0; trial < 100; ++trial) {
        QTemporaryDir tmp;
        SandBox folder(tmp.path() + "/shared");
        folder.fill({"A.mwx", "B.mwx", "A.txt=memo A\r\n"});
        // Works hooks its signals up with its own address, so it must not move once built; the
        // vector holds pointers and can grow freely.
        std::vector<std::unique_ptr<Works>> windows;
        for (int i = 0; i < 2; ++i) {
            windows.push_back(std::make_unique<Works>());
            // Both windows are pointed at one folder before start(), which is when the shared
            // folder is entered.
            windows[i]->folders = {folder.root(), tmp.path() + "/p"};
            windows[i]->start();
        }
        QStringList typed;
        for (int step = 0; step < 8; ++step) {
            Works& w = *windows[random() % 2];
            if (w.context.selectedRow() != 0)
                w.key(0);
            // 0 types and stays, 1 moves away and back without typing, 2 does both. Typing without
            // moving lets edits pile up in one window while the other saves.
            const int action = static_cast<int>(random() % 3);
            if (action != 1) { // type
                // The tokens run from t0 to t7, all of one length, so none can be found inside
                // another and hide a loss.
                const QString token = QStringLiteral("t%1").arg(step);
                w.pane += '\n' + token;
                typed << token;
            }
            if (action != 0) { // move on and back: A is saved, then read again
                w.key(1);
                w.key(0);
            }
        }
        // Leaving A in each window saves what was typed last. The second save finds the first
        // one's text on disk and has to keep it.
        for (auto& w : windows)
            w->key(1);
        const QString memo = QString::fromUtf8(readBytes(folder.path("A.txt")));
        for (const QString& token : typed)
            ASSERT_TRUE(memo.contains(token))
                << "trial " << trial << ": " << token.toStdString() << " lost from\n"
                << memo.toStdString();
    }
}

// ---- A memo whose reading is not clean -----------------------------------------------------

// あいう, one byte that is not UTF-8, えお: written by an editor, damaged by another program.
const QByteArray kDamaged("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xFF\xE3\x81\x88\xE3\x81\x8A\r\n");

TEST(DamagedMemo, IsShownAsUtf8AndNeverWrittenUnlessEdited)
{
    Works w;
    w.shared.fill({"A.mwx", "B.mwx"});
    writeBytes(w.shared.path("A.txt"), kDamaged);
    w.start();
    // The byte that is not UTF-8 shows as U+FFFD and the characters around it stay readable. The
    // byte itself cannot be got back from the pane, so writing the pane unasked would lose it for
    // good.
    EXPECT_EQ(w.pane, QString::fromUtf8("あいう\xEF\xBF\xBDえお\n"));
    w.key(1);
    w.key(0);
    w.calendarClick(QDate(2020, 3, 1));
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), kDamaged);
    // The copy beside the memo belongs to an edit; looking at a damaged memo leaves no trace in
    // the folder.
    EXPECT_FALSE(QFile::exists(w.shared.path("A.txt.bak")));
    EXPECT_TRUE(w.files.writes.isEmpty());
}

TEST(DamagedMemo, AnEditIsKeptWholeAndTheOriginalBesideIt)
{
    Works w;
    w.shared.fill({"A.mwx", "B.mwx"});
    writeBytes(w.shared.path("A.txt"), kDamaged);
    // A copy from an earlier time already has the first name. It must survive, so the new one goes
    // to A.txt.2.bak.
    writeBytes(w.shared.path("A.txt.bak"), "an older keeping");
    w.start();
    w.pane += QStringLiteral("かきく");
    w.key(1);
    // The saved memo is proper UTF-8 with U+FFFD in place of the damaged byte; the byte itself
    // lives on only in the copy.
    EXPECT_EQ(readBytes(w.shared.path("A.txt")),
              kBom + QString::fromUtf8("あいう\xEF\xBF\xBDえお\r\nかきく\r\n").toUtf8());
    EXPECT_EQ(readBytes(w.shared.path("A.txt.bak")), "an older keeping");
    EXPECT_EQ(readBytes(w.shared.path("A.txt.2.bak")), kDamaged);
}

TEST(DamagedMemo, AMarkedOneIsKeptBesideLikeAnUnmarkedOne)
{
    // A UTF-16 little-endian mark, two whole characters, and then a single byte that is half of a
    // third.
    const QByteArray utf16Odd("\xFF\xFE\x42\x30\x44\x30\x46", 7);
    // A UTF-16 big-endian mark, one character, a high surrogate with no low one after it, and
    // another character.
    const QByteArray utf16Lone("\xFE\xFF\x30\x42\xD8\x3D\x30\x44", 8);
    for (const QByteArray& damaged : {kBom + kDamaged, utf16Odd, utf16Lone}) {
        Works w;
        w.shared.fill({"A.mwx", "B.mwx"});
        writeBytes(w.shared.path("A.txt"), damaged);
        w.start();
        w.pane = "pupil";
        w.key(1);
        // The copy must equal the damaged file byte for byte. The hex in the message tells which
        // of the three inputs failed.
        EXPECT_EQ(readBytes(w.shared.path("A.txt.bak")), damaged) << damaged.toHex().constData();
        EXPECT_EQ(readBytes(w.shared.path("A.txt")), kBom + "pupil\r\n");
    }
}

TEST(DamagedMemo, WhereTheOriginalCannotBeKeptItIsNotReplaced)
{
    Works w;
    w.shared.fill({"A.mwx", "B.mwx"});
    writeBytes(w.shared.path("A.txt"), kDamaged);
    // Only the copy fails; A.txt itself could be written. That it stays as it was shows that the
    // copy is made first and that the memo is replaced only once the copy exists.
    w.files.writeFailures.insert(w.shared.path("A.txt.bak"));
    w.start();
    w.pane = "pupil";
    w.key(1);
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), kDamaged);
}

TEST(DamagedMemo, ShiftJisWithBytesCodePage932CannotReadIsKeptBesideToo)
{
    Works w;
    w.shared.fill({"A.mwx", "B.mwx"});
    const QByteArray sjis("\x82\xA0\x82\xA2\x82\r\n"); // あい and a lead byte cut short
    writeBytes(w.shared.path("A.txt"), sjis);
    w.start();
    // Only the beginning is checked, which leaves open what stands in the pane for the byte that
    // was cut short.
    EXPECT_TRUE(w.pane.startsWith(QStringLiteral("あい")));
    w.pane = "pupil";
    w.key(1);
    EXPECT_EQ(readBytes(w.shared.path("A.txt.bak")), sjis);
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), kBom + "pupil\r\n");
}

} // namespace

// ---- Saving while the pupil stays on the memo ---------------------------------------------

namespace
{

TEST(SaveInPlace, EachSaveWritesThePaneAloneAndMovingOnWritesNothingMore)
{
    Works w;
    w.shared.fill({"A.mwx", "B.mwx", "A.txt=first\r\n"});
    w.start();
    ASSERT_EQ(w.pane, "first\n");
    w.pane = "first\nsecond";
    w.context.pane().saveInPlace();
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), kBom + "first\r\nsecond\r\n");
    EXPECT_EQ(w.pane, "first\nsecond") << "the pane is left as typed";
    // The file has a final break that the pane lacks. That difference must not count as an edit,
    // or each pause would write the file again.
    EXPECT_FALSE(w.context.pane().edited());
    // A second pause: the file just written is the pane's own, not another writer's.
    w.pane = "first\nsecond\nthird";
    w.context.pane().saveInPlace();
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), kBom + "first\r\nsecond\r\nthird\r\n");
    // The record is emptied so that only a write caused by moving on would be seen.
    w.files.writes.clear();
    w.key(1);
    EXPECT_TRUE(w.files.writes.isEmpty());
    w.key(0);
    // Coming back reads the file again, so the break added on saving now appears in the pane.
    EXPECT_EQ(w.pane, "first\nsecond\nthird\n");
}

TEST(SaveInPlace, AClearedPaneDeletesTheMemoAndTypingAgainWritesIt)
{
    Works w;
    w.shared.fill({"A.mwx", "A.txt=first\r\n"});
    w.start();
    w.pane.clear();
    w.context.pane().saveInPlace();
    EXPECT_FALSE(QFile::exists(w.shared.path("A.txt")));
    // The file is missing because the pane deleted it, so the new text is written alone, with no
    // dividing line.
    w.pane = "again";
    w.context.pane().saveInPlace();
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), kBom + "again\r\n");
}

TEST(SaveInPlace, AnotherWritersTextIsKeptAboveAndShownInThePane)
{
    Works w;
    w.shared.fill({"A.mwx", "A.txt=first\r\n"});
    w.start();
    writeBytes(w.shared.path("A.txt"), kBom + "teacher\r\n");
    w.pane = "pupil";
    w.context.pane().saveInPlace();
    // The merged text in the pane's form, with \n breaks; memoBytes() turns it into the bytes of
    // the file. Unlike a save on moving on, this one has to put the merge in the pane, because the
    // pupil stays on the memo.
    const QString both = "teacher\n" + kBothTextsLine + "\npupil\n";
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), memoBytes(both));
    EXPECT_EQ(w.pane, both);
    // The next pause adds to what the file has, without a second line between.
    w.pane = both + "more";
    w.context.pane().saveInPlace();
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), memoBytes(both + "more"));
}

TEST(SaveInPlace, AFailedWriteLeavesTheEditInThePaneForTheNextSave)
{
    Works w;
    w.shared.fill({"A.mwx", "B.mwx", "A.txt=first\r\n"});
    w.start();
    // The failed write does not throw. edited() has to stay true, since that is what makes the
    // move to B try again once writing works.
    w.files.writeFailures.insert(w.shared.path("A.txt"));
    w.pane = "typed";
    w.context.pane().saveInPlace();
    EXPECT_EQ(w.pane, "typed");
    EXPECT_TRUE(w.context.pane().edited());
    w.files.writeFailures.clear();
    w.key(1);
    EXPECT_EQ(readBytes(w.shared.path("A.txt")), kBom + "typed\r\n");
}

TEST(SaveInPlace, ADateMemoIsSavedWhereTheCalendarSays)
{
    Works w;
    w.shared.fill({"A.mwx"});
    w.start();
    // Clicking the day leaves A for a date memo, so saving in place must go to the day's file and
    // not to A.txt.
    w.calendarClick(QDate(2020, 3, 17));
    w.pane = "day";
    w.context.pane().saveInPlace();
    EXPECT_EQ(readBytes(w.shared.path("2020_03_17.txt")), kBom + "day\r\n");
}

} // namespace
