// SPDX-License-Identifier: GPL-3.0-or-later
// The main window keeps its design size as its smallest size, as far as the screen allows: below
// it, the bar's buttons overlap and the calendar is cut off.

#include "tests/shell/ShellWorld.h"

#include <QCalendarWidget>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

namespace shelltest
{
namespace
{

QRect inWindow(QWidget* w, QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

TEST(MainWindowSize, CannotBeMadeSmallerThanItsDesignOrTheScreen)
{
    ShellWorld w;
    w.start();
    // The offscreen screen (800 x 600) is smaller than the design: the window takes the whole
    // available area inside its frame, and no more.
    const QRect area = w.F().screen()->availableGeometry();
    const QSize frame = w.F().frameGeometry().size() - w.F().size();
    EXPECT_EQ(w.F().minimumSize(), QSize(817, 606).boundedTo(area.size() - frame));
    EXPECT_TRUE(area.contains(w.F().frameGeometry()));
    w.F().resize(500, 300);
    EXPECT_EQ(w.F().size(), w.F().minimumSize());

    // At that size every bar button stands clear of "画面保存" and the calendar is whole.
    QToolButton* save = w.F().SpeedButton8;
    for (QToolButton* b : {w.F().SpeedButton1, w.F().SpeedButton2, w.F().SpeedButton5,
                           w.F().SpeedButton10, w.F().SpeedButton11})
        EXPECT_FALSE(inWindow(b, &w.F()).intersects(inWindow(save, &w.F())))
            << b->text().toStdString();
    QCalendarWidget* calendar = w.F().MonthCalendar1;
    EXPECT_TRUE(w.F().rect().contains(inWindow(calendar, &w.F())));
}

} // namespace
} // namespace shelltest
