// SPDX-License-Identifier: GPL-3.0-or-later
// The main window follows changes to the folder shown: works saved by MicroWorlds EX or copied
// in by others, memos saved here.
#include "launcher/shell/TForm1.h"

#include "launcher/shell/WorksGrid.h"
#include "platform/FileError.h"
#include "platform/Services.h"
#include "platform/widgets/VclListBox.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <functional>

namespace gallerio
{

void TForm1::followFolder()
{
    m_watch.watch(m_works.KIJUNDIRNOW());
    m_poll.follow(m_works.KIJUNDIRNOW());
    updateDiaryMarks();
}

void TForm1::followOtherPcs()
{
    refreshWorks();
    m_works.refresh();
}

void TForm1::followShown()
{
    m_poll.setShown(isVisible() && !isMinimized());
}

void TForm1::memoWritten(const QString&)
{
    updateDiaryMarks();
}

void TForm1::refreshWorks()
{
    // The works state keeps the selection and a pending edit while its work is listed; the
    // views keep their place (keepPlace).
    try {
        m_works.refreshListing();
    } catch (const platform::FileError&) {
        // A folder gone for a moment (a share reconnecting) keeps its last listing on show; a
        // folder button reports it when the pupil asks.
        return;
    }
    // A day picture saved by the capture, a memo written elsewhere.
    updateDiaryMarks();
}

namespace
{

// The rows of the view shown, where they stand in its viewport.
struct ViewRows {
    std::function<int(QPoint)> rowAt;
    std::function<QRect(int)> rowRect;
    QScrollBar* bar;
};

ViewRows viewRows(platform::VclListBox* list, WorksGrid* grid, bool pictures)
{
    if (pictures)
        return {[grid](QPoint p) { return grid->rowAt(p); },
                [grid](int row) { return grid->tileRect(row); }, grid->verticalScrollBar()};
    return {[list](QPoint p) { return list->rowAt(p); },
            [list](int row) { return list->rowRect(row); }, list->verticalScrollBar()};
}

} // namespace

void TForm1::notePlace()
{
    const ViewRows view = viewRows(ListBox1, Grid, picturesShown());
    const QWidget* surface = picturesShown() ? Grid->viewport() : ListBox1->viewport();
    m_place.work.clear();
    m_place.scroll = view.bar->value();
    const int selected = m_works.selectedRow();
    int row = -1;
    if (selected >= 0 && surface->rect().intersects(view.rowRect(selected)))
        row = selected;
    else
        row = view.rowAt(QPoint(1, 1));
    if (row >= 0 && row < m_works.rows().size()) {
        m_place.work = m_works.rows().at(row);
        m_place.offset = view.rowRect(row).top();
    }
}

void TForm1::keepPlace()
{
    const QString key = m_works.KIJUNDIRNOW() + QChar(0) + m_works.filter();
    const bool same = key == m_place.rowsOf;
    m_place.rowsOf = key;
    const bool pictures = picturesShown();
    if (pictures)
        Grid->layOutRows();
    else
        ListBox1->doItemsLayout();
    const ViewRows view = viewRows(ListBox1, Grid, pictures);
    if (!same) {
        // Another folder or search: from the top, with its selection in view.
        view.bar->setValue(0);
        if (m_works.selectedRow() >= 0) {
            if (pictures)
                Grid->scrollToRow(m_works.selectedRow());
            else
                ListBox1->scrollTo(m_works.selection().currentIndex());
        }
        return;
    }
    const int row = static_cast<int>(m_works.rows().indexOf(m_place.work));
    if (m_place.work.isEmpty() || row < 0) {
        view.bar->setValue(m_place.scroll);
        return;
    }
    view.bar->setValue(view.bar->value() + view.rowRect(row).top() - m_place.offset);
}

} // namespace gallerio
