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

namespace gallerio
{

void TForm1::followFolder()
{
    m_watch.watch(m_works.KIJUNDIRNOW());
    updateDiaryMarks();
}

void TForm1::memoWritten(const QString&)
{
    updateDiaryMarks();
}

void TForm1::refreshWorks()
{
    // The works state keeps the selection and a pending edit while its work is listed; the
    // list keeps its scroll position here.
    const QListWidgetItem* top = ListBox1->itemAt(QPoint(1, 1));
    const QString topText = top ? top->text() : QString();
    const int scroll = ListBox1->verticalScrollBar()->value();
    const QString gridTop = Grid ? Grid->topWork() : QString();
    const int gridScroll = Grid ? Grid->verticalScrollBar()->value() : 0;
    try {
        if (!m_works.refreshListing(paneText()))
            return updateDiaryMarks();
    } catch (const platform::FileError&) {
        // A folder gone for a moment (a share reconnecting) keeps its last listing on show; a
        // folder button reports it when the pupil asks.
        return;
    }
    ListBox1->setUpdatesEnabled(false);
    const QList<QListWidgetItem*> topFound = ListBox1->findItems(topText, Qt::MatchExactly);
    if (!topText.isEmpty() && !topFound.isEmpty()) {
        ListBox1->scrollToItem(topFound.first(), QAbstractItemView::PositionAtTop);
    } else {
        ListBox1->doItemsLayout();
        ListBox1->verticalScrollBar()->setValue(scroll);
    }
    ListBox1->setUpdatesEnabled(true);
    if (Grid) {
        if (m_works.rows().contains(gridTop))
            Grid->scrollToWork(gridTop);
        else
            Grid->verticalScrollBar()->setValue(gridScroll);
    }
    // A day picture saved by the capture, a memo written elsewhere.
    updateDiaryMarks();
}

} // namespace gallerio
