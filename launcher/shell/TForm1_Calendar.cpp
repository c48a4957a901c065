// The main window's calendar: the days that have a diary are marked.
#include "launcher/shell/TForm1.h"

#include "platform/VclColors.h"

#include <QCalendarWidget>
#include <QFrame>
#include <QHeaderView>
#include <QTableView>
#include <QTextCharFormat>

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
    format.setForeground(platform::vcl::clYellow);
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
