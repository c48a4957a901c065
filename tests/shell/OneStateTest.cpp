// SPDX-License-Identifier: GPL-3.0-or-later
// The window shows one state: input that comes while a change is under way waits for it to
// finish, the capture's name follows what the pane shows, and both views keep the selection where
// the pupil left it.

#include "tests/shell/ShellWorld.h"
#include "tests/support/FakeTileSource.h"
#include "tests/support/Fixtures.h"

#include "launcher/shell/WorksGrid.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace shelltest
{
namespace
{

using testing_support::calendarClick;

// Records every left press (the queued click; the changes tried use the right button or another
// widget) that reaches a watched widget while a change is marked as under way.
class PressDuringChange : public QObject
{
public:
    explicit PressDuringChange(QWidget* watched) : m_watched(watched)
    {
        // A filter on the application sees the events of every object in the main thread, so
        // eventFilter() has to pick out the watched widget itself.
        qApp->installEventFilter(this);
    }
    ~PressDuringChange() override { qApp->removeEventFilter(this); }
    // The test sets this just around the change, so a press delivered afterwards is not counted.
    bool underWay = false;
    int pressesInside = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event type is tested before the cast, as only mouse events may be read as
        // QMouseEvent.
        if (watched == m_watched && underWay && event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ++pressesInside;
        // False lets the event go on to its widget: the spy counts presses and holds none back.
        return false;
    }

private:
    // Not owned; it is only compared with the receiver of an event.
    QWidget* m_watched;
};

// A click the window server queued behind the one being handled.
void queueClick(QWidget* widget, QPoint at, Qt::MouseButton button)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    // Posted rather than sent, so the click sits in the queue until events are handled, be it by
    // the test or by a change that handles events midway. The queue owns the event and deletes it.
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, local, global,
                                                        button, button, Qt::NoModifier));
    // The release names the button that went up, while the set of buttons still held is already
    // empty.
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, local, global,
                                                        button, Qt::NoButton, Qt::NoModifier));
}

struct Change {
    const char* name;
    // Brings the window to the state the change starts from, before the click is queued.
    std::function<void(ShellWorld&)> before;
    // A change of state whose picture takes a while; a click on B is queued behind it.
    std::function<void(ShellWorld&)> change;
};

// GoogleTest finds this by its name and the argument's namespace, and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const Change& c, std::ostream* os)
{
    *os << c.name;
}

class InputDuringAChange : public ::testing::TestWithParam<Change>
{
};

// The click on B is queued first and the change run on top of it. The change must end without the
// click getting in; then one round of events delivers it, and hint, pane, memo file and picture
// must all be B's.
TEST_P(InputDuringAChange, WaitsForItAndThePaneBelongsToTheWorkClicked)
{
    ShellWorld w;
    // Two works and two days, each with its memo; only the days have pictures.
    for (const char* work : {"A", "B"})
        w.work(w.shared, QString::fromUtf8(work) + ".mwx");
    // Every memo has a text of its own, so a text in the wrong pane or file shows up in the checks
    // below.
    const std::pair<const char*, const char*> memos[] = {
        {"A", "memo A"}, {"B", "memo B"}, {"2020_03_10", "tenth"}, {"2020_03_17", "today"}};
    for (const auto& [name, text] : memos)
        w.file(w.shared, QString::fromUtf8(name) + ".txt", memoFile(QByteArray(text) + "\r\n"));
    const QImage day = testing_support::patterned(QSize(900, 900));
    ASSERT_TRUE(day.save(w.shared + "/2020_03_10.bmp", "BMP"));
    ASSERT_TRUE(day.save(w.shared + "/2020_03_17.bmp", "BMP"));
    w.start();
    // The 17th is shown first, so that going to the 10th is a real change in both cases.
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 17));
    GetParam().before(w);

    PressDuringChange spy(w.list()->viewport());
    // The point is worked out before the change: row 1 is B, as the list holds A and B.
    queueClick(w.list()->viewport(), w.rowCentre(1), Qt::LeftButton);
    spy.underWay = true;
    GetParam().change(w);
    spy.underWay = false;
    EXPECT_EQ(spy.pressesInside, 0) << "the click ran inside the change";
    // The change is over, so the waiting press and release are handled here.
    QCoreApplication::processEvents();

    EXPECT_EQ(w.list()->itemIndex(), 1);
    EXPECT_EQ(w.hint(), QStringLiteral("作品のメモ"));
    EXPECT_EQ(w.pane(), QStringLiteral("memo B\n"));
    EXPECT_EQ(w.F().works().memo().BKF, w.shared + "/B.txt");
    EXPECT_FALSE(w.F().NoPictureHint->isHidden()) << "B has no picture";
    // Typing and then leaving B for row 0 gets the memo written. Had the pane still belonged to a
    // day, the typed line would be in that day's file, so both day files are compared too.
    w.type("typed");
    w.click(0);
    EXPECT_EQ(readBytes(w.shared + "/B.txt"), memoFile("memo B\r\ntyped\r\n"));
    EXPECT_EQ(readBytes(w.shared + "/2020_03_10.txt"), memoFile("tenth\r\n"));
    EXPECT_EQ(readBytes(w.shared + "/2020_03_17.txt"), memoFile("today\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    OneState, InputDuringAChange,
    ::testing::Values(Change{"CalendarDay", [](ShellWorld&) {},
                             [](ShellWorld& w) {
                                 calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
                             }},
                      Change{"RightPressOnTheSelectedWork",
                             [](ShellWorld& w) {
                                 calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
                                 // Selects A, so the right press below falls on the selected work
                                 // and takes the pane from A back to the 10th.
                                 w.click(0);
                             },
                             [](ShellWorld& w) {
                                 w.press(0, Qt::RightButton);
                                 w.release(0, Qt::RightButton);
                             }}),
    [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// ---- The capture's proposed name -----------------------------------------------------------

TEST(OneState, TheCaptureProposesThePictureOfWhatThePaneShows)
{
    ShellWorld w;
    w.work(w.shared, "abc.mwx");
    w.work(w.shared, "z.mwx");
    w.start();
    // A reference, so each comparison reads the name as it stands after the step.
    const QString& proposed = w.form14->SavePictureDialog1.FileName;
    // The steps share one window and their order counts: the right button is expected to return to
    // the 10th, chosen two steps earlier, although a work was chosen in between.
    const std::vector<std::pair<const char*, std::function<QString()>>> steps = {
        {"a work",
         [&] {
             w.click(1);
             return w.shared + "/z.jpeg";
         }},
        {"a calendar day",
         [&] {
             calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
             return w.shared + "/2020_03_10.jpeg";
         }},
        {"a work again",
         [&] {
             w.click(0);
             return w.shared + "/abc.jpeg";
         }},
        {"the right button",
         [&] {
             w.click(0, Qt::RightButton);
             return w.shared + "/2020_03_10.jpeg";
         }},
        {"the other folder",
         [&] {
             // Changing the folder drops the chosen 10th: the name expected is that of the 17th,
             // in the personal folder.
             QTest::mouseClick(w.F().SpeedButton7, Qt::LeftButton);
             return w.personal + "/2020_03_17.jpeg";
         }},
    };
    for (const auto& [n, step] : steps) {
        // The step acts on the window and then returns the expected name, so it has to run before
        // the proposed name is compared.
        const QString expected = step();
        EXPECT_EQ(proposed, expected) << n;
    }
}

// ---- The folder button's hint --------------------------------------------------------------

TEST(OneState, TheFolderButtonsHintNamesTheFolderItOpens)
{
    ShellWorld w;
    w.start();
    QString opened;
    // Stands in for the file dialog: it notes the folder it was asked to open and returns an empty
    // list, as if nothing was picked.
    w.F().OpenPictureDialog1 = [&](QWidget*, const QString& folder) {
        opened = folder;
        return QStringList();
    };
    // Shared, personal and shared again, so the hint has to change in both directions.
    for (const bool personal : {false, true, false}) {
        QTest::mouseClick(personal ? w.F().SpeedButton7 : w.F().SpeedButton6, Qt::LeftButton);
        QTest::mouseClick(w.F().SpeedButton5, Qt::LeftButton);
        EXPECT_EQ(opened, personal ? w.personal : w.shared);
        EXPECT_EQ(w.F().SpeedButton5->toolTip(),
                  personal ? QStringLiteral("【わたしのLOGO】フォルダをひらく")
                           : QStringLiteral("【みんなのLOGO】フォルダをひらく"));
    }
}

// ---- Both views ----------------------------------------------------------------------------

class BothViews : public ::testing::TestWithParam<bool>
{
protected:
    // The numbers are padded to two digits, so the order of names is the order of rows: row 7 is
    // w07.mwx. This holds for up to 100 works.
    void start(int n)
    {
        for (int i = 0; i < n; ++i)
            w.work(w.shared, QStringLiteral("w%1.mwx").arg(i, 2, 10, QLatin1Char('0')));
        w.start();
        // Fixes the size, so that what fits into the view does not depend on the screen.
        w.F().setMinimumSize(817, 606);
        w.F().resize(817, 606);
        // The tile source is set before the pictures are shown, so the grid has it from its first
        // showing.
        w.F().setTileSource(&tiles);
        w.F().showPictures(GetParam());
        QCoreApplication::processEvents();
    }
    bool pictures() const { return GetParam(); }
    QWidget* view() { return w.F().worksView(); }
    // Mouse events go to the viewport, keys to the view itself. The rectangles from rectOf() are
    // in the viewport's coordinates and move with the scroll.
    QWidget* surface() { return pictures() ? w.F().Grid->viewport() : w.list()->viewport(); }
    QScrollBar* bar()
    {
        return pictures() ? w.F().Grid->verticalScrollBar() : w.list()->verticalScrollBar();
    }
    QRect rectOf(int row)
    {
        return pictures() ? w.F().Grid->tileRect(row)
                          : w.list()->visualRect(w.list()->model()->index(row, 0));
    }
    // Clicks where the row lies at the present scroll and does not scroll to it, so the row must
    // already be in view.
    void selectByClick(int row)
    {
        const QPoint at = rectOf(row).center();
        QTest::mouseClick(surface(), Qt::LeftButton, {}, at);
    }
    void key(Qt::Key k) { QTest::keyClick(view(), k); }
    // The row's whole tile or line lies in the view.
    bool inView(int row) { return surface()->rect().contains(rectOf(row)); }

    ShellWorld w;
    testing_support::FakeTileSource tiles;
};

// The calendar clears the selection to -1, yet the view must remember row 2, so the next key leads
// to row 3 and not to the first work.
TEST_P(BothViews, DownAfterTheCalendarSelectsTheWorkAfterTheOneLastChosen)
{
    start(8);
    selectByClick(2);
    ASSERT_EQ(w.F().works().selectedRow(), 2);
    calendarClick(*w.F().MonthCalendar1, QDate(2020, 3, 10));
    ASSERT_EQ(w.F().works().selectedRow(), -1);
    view()->setFocus();
    // Tiles lie side by side, so the next work is to the right; in the list it is below.
    key(pictures() ? Qt::Key_Right : Qt::Key_Down);
    EXPECT_EQ(w.F().works().selectedRow(), 3);
    EXPECT_EQ(w.hint(), QStringLiteral("作品のメモ"));
}

TEST_P(BothViews, TheSelectedWorkStaysInViewWhenWorksComeAboveIt)
{
    start(80);
    const int chosen = 60;
    // Brought into view by keys from the last work, as a pupil scrolls to it.
    view()->setFocus();
    // End selects row 79, and 19 single steps back lead to row 60.
    key(Qt::Key_End);
    while (w.F().works().selectedRow() > chosen)
        key(pictures() ? Qt::Key_Left : Qt::Key_Up);
    ASSERT_TRUE(inView(chosen));
    const QString work = w.F().works().selectedItem();
    // Others add works that sort above it, some of them above what the view shows.
    for (int i = 0; i < 30; ++i)
        w.work(w.shared, QStringLiteral("w55_%1.mwx").arg(i, 2, 10, QLatin1Char('0')));
    // The thirty new names sort between w55 and w56, so w60 moves from row 60 to row 90. The
    // selection has to follow the work's name, and the scroll has to follow the row.
    w.F().refreshWorks();
    const int row = w.F().works().selectedRow();
    ASSERT_EQ(w.F().works().selectedItem(), work);
    EXPECT_TRUE(inView(row)) << "row " << row << " scrolled to " << bar()->value();
}

TEST_P(BothViews, ARightClickKeepsTheScroll)
{
    start(80);
    view()->setFocus();
    key(Qt::Key_End);
    const int scroll = bar()->value();
    // At the top already, a jump back to the top would go unnoticed.
    ASSERT_GT(scroll, 0);
    // Row and point are taken before the press, because the right button clears the selection to
    // -1.
    const int row = w.F().works().selectedRow();
    const QPoint at = rectOf(row).center();
    QTest::mousePress(surface(), Qt::RightButton, {}, at);
    QTest::mouseRelease(surface(), Qt::RightButton, {}, at);
    ASSERT_EQ(w.F().works().selectedRow(), -1);
    // Makes sure the folder was really read again; otherwise an unchanged scroll would prove
    // nothing.
    ASSERT_TRUE(w.F().works().RFLG()) << "the release read the folder again";
    EXPECT_EQ(bar()->value(), scroll);
}

// Every BothViews test runs twice, with false for the list and true for the pictures, and the name
// of the view ends the test's name.
INSTANTIATE_TEST_SUITE_P(OneState, BothViews, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Pictures" : "List");
                         });

} // namespace
} // namespace shelltest
