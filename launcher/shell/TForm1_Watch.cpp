// The main window follows changes to the folder shown: works saved by MicroWorlds EX or copied
// in by others, memos saved here.
#include "launcher/shell/TForm1.h"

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
    m_search.clear();
    m_watch.watch(m_works.KIJUNDIRNOW());
    updateDiaryMarks();
}

void TForm1::memoWritten(const QString& path)
{
    updateDiaryMarks();
    m_search.memoChanged(m_services.files, path);
}

void TForm1::refreshWorks()
{
    WorksFolderReader& reader = m_works.reader();
    if (reader.folder().isEmpty() || reader.folder() != m_works.KIJUNDIRNOW())
        return;
    // Only the list changes: the memo state and the pane, a pending edit included, are left
    // alone, so the edit is saved to its own memo at the next move even when its work is gone.
    // The works state forgets its selection with the new listing; the next event on the list
    // tells it again.
    const QString selected = ListBox1->selectedText();
    const QListWidgetItem* top = ListBox1->itemAt(QPoint(1, 1));
    const QString topText = top ? top->text() : QString();
    const int scroll = ListBox1->verticalScrollBar()->value();
    try {
        // Most changes are memos and pictures: the list is rebuilt only when the works changed.
        if (WorksFolderReader::readWorkNames(m_services.files, reader.folder()) != reader.names())
            reader.update();
        else
            return updateDiaryMarks();
    } catch (const platform::FileError&) {
        // A folder gone for a moment (a share reconnecting) keeps its last listing on show; a
        // folder button reports it when the pupil asks.
        return;
    }
    ListBox1->setUpdatesEnabled(false);
    if (!selected.isEmpty()) {
        const QList<QListWidgetItem*> found = ListBox1->findItems(selected, Qt::MatchExactly);
        if (!found.isEmpty())
            ListBox1->setItemIndex(ListBox1->row(found.first()));
    }
    const QList<QListWidgetItem*> topFound = ListBox1->findItems(topText, Qt::MatchExactly);
    if (!topText.isEmpty() && !topFound.isEmpty()) {
        ListBox1->scrollToItem(topFound.first(), QAbstractItemView::PositionAtTop);
    } else {
        ListBox1->doItemsLayout();
        ListBox1->verticalScrollBar()->setValue(scroll);
    }
    ListBox1->setUpdatesEnabled(true);
    // A day picture saved by the capture, a memo written elsewhere.
    updateDiaryMarks();
}

} // namespace gallerio
