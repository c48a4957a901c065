// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's calendar: the days that have a diary are marked.
#include "launcher/shell/TForm1.h"

#include "portable/VclColors.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHeaderView>
#include <QTableView>
#include <QTextCharFormat>

#include <algorithm>

namespace gallerio
{

namespace
{

// Bold and underlined in yellow, which reads on the calendar's blue where black alone does not.
QTextCharFormat diaryFormat()
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setFontUnderline(true);
    format.setForeground(portable::vcl::clYellow);
    return format;
}

} // namespace

void TForm1::buildCalendarMarks()
{
    // The calendar's own size leaves no room for the sixth week of a month such as January 2027
    // in its place; held to the place, its weeks share the height left below the title.
    MonthCalendar1->setFixedHeight(Panel4->height());
    // Its rows keep a least height that adds up to more than the place holds: the view would
    // scroll the title row half away to show the last week.
    if (auto* view = MonthCalendar1->findChild<QTableView*>())
        view->verticalHeader()->setMinimumSectionSize(1);
    connect(MonthCalendar1, &QCalendarWidget::currentPageChanged, this,
            [this](int, int) { updateDiaryMarks(); });
}

// The memo pane always belongs to the day the calendar highlights: every change of that day, by
// a click, the keys or the month arrows, is taken as a click on the day.
void TForm1::connectCalendar()
{
    connect(MonthCalendar1, &QCalendarWidget::selectionChanged, this, [this] {
        if (m_settingDay)
            return;
        // A click on another day reports the change, then the click: one transition for both.
        m_dayTaken = MonthCalendar1->selectedDate();
        MonthCalendar1Click();
    });
    connect(MonthCalendar1, &QCalendarWidget::clicked, this, [this](const QDate& day) {
        const bool taken = day == m_dayTaken;
        m_dayTaken = QDate();
        if (!taken)
            MonthCalendar1Click();
    });
    // A press starts a new click: a change taken earlier (by the keys) says nothing about it.
    if (auto* view = MonthCalendar1->findChild<QTableView*>()) {
        m_calendarDays = view->viewport();
        m_calendarDays->installEventFilter(this);
    }
    // The arrows, the month menu, the year and the wheel turn the page alone, and the calendar
    // then highlights the same day of the new month while its selection stays behind: the
    // selection follows, to the month's last day where the month is shorter.
    connect(MonthCalendar1, &QCalendarWidget::currentPageChanged, this,
            [this](int year, int month) {
                const QDate selected = MonthCalendar1->selectedDate();
                if (m_settingDay || (selected.year() == year && selected.month() == month))
                    return;
                const QDate first(year, month, 1);
                MonthCalendar1->setSelectedDate(
                    first.addDays(std::min(selected.day(), first.daysInMonth()) - 1));
            });
}

void TForm1::showCalendarDay(const QDate& day)
{
    m_settingDay = true;
    MonthCalendar1->setSelectedDate(day);
    m_settingDay = false;
}

void TForm1::updateDiaryMarks()
{
    if (!MonthCalendar1)
        return;
    if (!m_diary.update(m_works.KIJUNDIRNOW(), MonthCalendar1->yearShown(),
                        MonthCalendar1->monthShown()))
        return;
    for (const QDate& day : m_diary.previousDays())
        MonthCalendar1->setDateTextFormat(day, QTextCharFormat());
    const QTextCharFormat marked = diaryFormat();
    for (const QDate& day : m_diary.days())
        MonthCalendar1->setDateTextFormat(day, marked);
}

} // namespace gallerio
