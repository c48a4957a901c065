// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a real X server, with and without a window manager, as a pupil uses it: the
// calendar's arrows and keys, the window's size on a small screen, and wide dialogs.

#include "tests/shell/ShellWorld.h"
#include "tests/support/Openbox.h"

#include "launcher/shell/Centring.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace shelltest
{
namespace
{

enum class Desk { Bare, Openbox };

// xdotool moves the X server's pointer and presses its keys, as a pupil's hand does.
void xdotool(const QStringList& args)
{
    QProcess::execute("xdotool", args);
    QTest::qWait(150);
}

void clickAt(const QWidget* widget, QPoint local)
{
    // xdotool counts the screen's pixels; Qt counts them scaled.
    const QPoint at = widget->mapToGlobal(local) * widget->devicePixelRatioF();
    xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    xdotool({"click", "1"});
}

class WindowOnX : public ::testing::TestWithParam<Desk>
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X display (run under xvfb-run)";
        if (QStandardPaths::findExecutable("xdotool").isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        if (GetParam() == Desk::Openbox) {
            if (!Openbox::installed())
                GTEST_SKIP() << "openbox is not installed";
            ASSERT_TRUE(windowManager.start());
        }
    }
    void TearDown() override
    {
        w.reset();
        windowManager.stop();
    }

    ShellWorld& start()
    {
        w->start();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w->F()));
        // The window manager's frame and place arrive after the window is mapped.
        QTest::qWait(GetParam() == Desk::Openbox ? 1000 : 200);
        return *w;
    }

    std::unique_ptr<ShellWorld> w = std::make_unique<ShellWorld>();
    Openbox windowManager;
};

// Clicked 10 March, then the next-month arrow and a key: what is typed belongs to the day the
// calendar highlights, never to one the pupil no longer sees.
TEST_P(WindowOnX, TheMemoFollowsTheDayTheCalendarHighlights)
{
    w->work(w->shared, "A.mwx");
    w->file(w->shared, "2020_04_10.txt", memoFile("april\r\n"));
    ShellWorld& s = start();
    s.F().activateWindow();
    QCalendarWidget* calendar = s.F().MonthCalendar1;
    auto* days = calendar->findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    QModelIndex tenth;
    for (int r = 0; r < days->model()->rowCount() && !tenth.isValid(); ++r)
        for (int c = 0; c < days->model()->columnCount(); ++c) {
            const QModelIndex i = days->model()->index(r, c);
            if (r > 0 && i.data().toInt() == 10 && r < 4) {
                tenth = i;
                break;
            }
        }
    ASSERT_TRUE(tenth.isValid());
    clickAt(days->viewport(), days->visualRect(tenth).center());
    ASSERT_EQ(calendar->selectedDate(), QDate(2020, 3, 10));
    ASSERT_EQ(s.hint(), QStringLiteral("日にちのメモ"));

    clickAt(calendar->findChild<QToolButton*>("qt_calendar_nextmonth"), QPoint(5, 5));
    EXPECT_EQ(calendar->selectedDate(), QDate(2020, 4, 10));
    EXPECT_EQ(s.pane(), QStringLiteral("april\n"));
    s.F().Memo2->setFocus();
    s.F().Memo2->moveCursor(QTextCursor::End);
    xdotool({"type", "--delay", "20", "new"});
    ASSERT_EQ(s.pane(), QStringLiteral("april\nnew"));

    // A key on the calendar moves the day: the edit is saved first, the next day's memo shown.
    days->setFocus();
    xdotool({"key", "Right"});
    EXPECT_EQ(calendar->selectedDate(), QDate(2020, 4, 11));
    EXPECT_EQ(s.pane(), QString());
    EXPECT_EQ(readBytes(s.shared + "/2020_04_10.txt"), memoFile("april\r\nnew\r\n"));
    EXPECT_FALSE(QFile::exists(s.shared + "/2020_03_10.txt"));

    // Back a month from the 31st of a longer month lands on the shorter month's last day.
    calendar->setSelectedDate(QDate(2020, 3, 31));
    clickAt(calendar->findChild<QToolButton*>("qt_calendar_prevmonth"), QPoint(5, 5));
    EXPECT_EQ(calendar->selectedDate(), QDate(2020, 2, 29));
    EXPECT_EQ(s.F().works().memo().DNOW, QStringLiteral("/2020_02_29.txt"));
}

// On a school laptop's screen (1366 x 768 at 125 %: 1093 x 614) or a smaller one, the whole window
// with its frame stays on the screen and can be made no larger than it; the list and the memo
// give up the room, while the picture, the calendar and the buttons keep their sizes.
TEST_P(WindowOnX, TheWindowFitsTheScreen)
{
    ShellWorld& s = start();
    gallerio::TForm1& f = s.F();
    const QRect area = f.screen()->availableGeometry();
    const QRect frame = f.frameGeometry();
    const QSize margins = frame.size() - f.size();
    std::printf("[ screen ] %dx%d available, frame %dx%d, window %dx%d, least %dx%d\n",
                area.width(), area.height(), margins.width(), margins.height(), f.width(),
                f.height(), f.minimumWidth(), f.minimumHeight());
    EXPECT_TRUE(area.contains(frame)) << "the window is off the screen";
    EXPECT_LE(f.minimumWidth() + margins.width(), area.width());
    EXPECT_LE(f.minimumHeight() + margins.height(), area.height());
    EXPECT_EQ(f.minimumSize(), QSize(817, 606).boundedTo(area.size() - margins));

    f.resize(300, 200);
    QTest::qWait(300);
    EXPECT_EQ(f.size(), f.minimumSize());
    // Every control keeps its size; the memo is what shortened.
    EXPECT_EQ(f.Panel5->width(), 400);
    EXPECT_EQ(f.Panel4->height(), 145);
    EXPECT_EQ(f.SpeedButton1->size(), QSize(90, 60));
    const int designMemo = 606 - 72 - 4 - 291 - 145;
    if (f.height() >= 606) {
        EXPECT_EQ(f.Panel7->height(), 291);
        EXPECT_EQ(f.Panel6->height(), designMemo);
    } else if (f.Panel7->height() == 291) {
        EXPECT_LT(f.Panel6->height(), designMemo);
    } else {
        EXPECT_LT(f.Panel7->height(), 291);
        EXPECT_GE(f.Panel6->height(), 50) << "the picture shrank before the memo";
    }
    EXPECT_EQ(f.Panel2->width(), f.width() - 400);
    QCalendarWidget* calendar = f.MonthCalendar1;
    const QRect onScreen(calendar->mapToGlobal(QPoint(0, 0)), calendar->size());
    EXPECT_TRUE(area.contains(onScreen)) << "the calendar is cut";
    EXPECT_TRUE(f.rect().contains(QRect(calendar->mapTo(&f, QPoint(0, 0)), calendar->size())));
}

// Without a window manager nothing moves a dialog back on the screen: a dialog wider than the
// main window in the screen's corner stands wholly on it.
TEST_P(WindowOnX, AWideDialogStandsOnTheScreen)
{
    ShellWorld& s = start();
    s.F().move(0, 0);
    QTest::qWait(300);
    QDialog dialog(&s.F());
    dialog.resize(1022, 500);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTest::qWait(GetParam() == Desk::Openbox ? 800 : 200);
    const QRect area = dialog.screen()->availableGeometry();
    const QRect frame = dialog.frameGeometry();
    std::printf("[ dialog ] at %d,%d size %dx%d on %dx%d\n", frame.x(), frame.y(), frame.width(),
                frame.height(), area.width(), area.height());
    EXPECT_GE(frame.left(), area.left());
    EXPECT_GE(frame.top(), area.top());
    EXPECT_LE(frame.right(), area.right());
    EXPECT_LE(frame.bottom(), area.bottom());
}

// The centre of a day of the month the calendar shows, in its days' viewport.
QPoint dayCentre(const QTableView* days, int day)
{
    const QAbstractItemModel* m = days->model();
    const int columns = m->columnCount();
    // Row 0 names the weekdays; the first weeks hold no day of the next month.
    for (int i = columns; i < 4 * columns; ++i) {
        const QModelIndex at = m->index(i / columns, i % columns);
        if (at.data().toInt() == day)
            return days->visualRect(at).center();
    }
    return {};
}

// A day whose picture is large, then at once a work: both clicks wait in the X server's queue
// while the day's picture is read. The work's click comes after the day's change, and what the
// pupil types then is the work's memo.
TEST_P(WindowOnX, AWorkClickedWhileADaysLargePictureIsReadTakesTheTyping)
{
    w->work(w->shared, "A.mwx");
    w->work(w->shared, "B.mwx");
    w->file(w->shared, "B.txt", memoFile("memo B\r\n"));
    w->file(w->shared, "2020_03_10.txt", memoFile("tenth\r\n"));
    QImage large(3000, 3000, QImage::Format_RGB32);
    large.fill(QColor(30, 120, 200));
    ASSERT_TRUE(large.save(w->shared + "/2020_03_10.jpeg", "JPEG", 90));
    ShellWorld& s = start();
    s.F().activateWindow();
    auto* days = s.F().MonthCalendar1->findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    const QPoint day = dayCentre(days, 10);
    ASSERT_FALSE(day.isNull());
    const qreal ratio = s.F().devicePixelRatioF();
    const QPoint dayAt = days->viewport()->mapToGlobal(day) * ratio;
    const QPoint workAt = s.list()->viewport()->mapToGlobal(s.rowCentre(1)) * ratio;
    xdotool({"mousemove", "--sync", QString::number(dayAt.x()), QString::number(dayAt.y()), "click",
             "1", "mousemove", "--sync", QString::number(workAt.x()), QString::number(workAt.y()),
             "click", "1"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.list()->itemIndex() == 1; }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(s.hint(), QStringLiteral("作品のメモ"));
    EXPECT_EQ(s.pane(), QStringLiteral("memo B\n"));
    s.F().Memo2->setFocus();
    s.F().Memo2->moveCursor(QTextCursor::End);
    xdotool({"type", "--delay", "20", "typed"});
    ASSERT_EQ(s.pane(), QStringLiteral("memo B\ntyped"));
    clickAt(s.list()->viewport(), s.rowCentre(0));
    EXPECT_EQ(readBytes(s.shared + "/B.txt"), memoFile("memo B\r\ntyped\r\n"));
    EXPECT_EQ(readBytes(s.shared + "/2020_03_10.txt"), memoFile("tenth\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Desks, WindowOnX, ::testing::Values(Desk::Bare, Desk::Openbox),
                         [](const auto& info) {
                             return info.param == Desk::Bare ? "WithoutWindowManager"
                                                             : "WithOpenbox";
                         });

} // namespace
} // namespace shelltest
