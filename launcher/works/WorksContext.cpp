// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/WorksContext.h"

#include "launcher/works/MemoFile.h"
#include "platform/Clock.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <QFileInfo>

namespace gallerio
{

// Keeps the folder shown, the works list, its filter, the selection and the memo pane in step. The
// reader's changed signal runs readerChanged, which turns the names into items, the items into
// filtered rows and the rows into a rebuilt model. User actions move the selection through select
// and then have the pane save, load or empty its memo. The pane asks for the folder through a
// callback that reads m_folder at each call, so edits belonging to the old folder must be saved
// before m_folder changes.
WorksContext::WorksContext(platform::FileSystem& files, const platform::Clock& clock,
                           const WorksFolders& folders, QObject* parent)
    : QObject(parent), m_files(files), m_clock(clock), m_paths(clock), m_reader(files),
      m_folders(folders), m_selection(&m_model), m_pane(files, [this] { return m_folder; })
{
    connect(&m_reader, &WorksFolderReader::changed, this, &WorksContext::readerChanged);
    connect(&m_pane, &MemoPane::saved, this, &WorksContext::memoSaved);
    connect(&m_pane, &MemoPane::saveFailed, this, [this](const QString& path, const QString& why) {
        // On read-only media the shared folder's memos are not stored, without a word.
        if (!(m_folders.DVD && QFileInfo(path).path() == m_folders.KIJUNDIR2))
            emit memoSaveFailed(why);
    });
}

ShownFolder WorksContext::ListBox1Tag() const
{
    if (m_folder.isEmpty())
        return NoFolderShown;
    // The shared folder wins when both settings name the same path, so PersonalFolder always means
    // a folder of its own.
    return m_folder == m_folders.KIJUNDIR3 && m_folder != m_folders.KIJUNDIR2 ? PersonalFolder
                                                                              : SharedFolder;
}

int WorksContext::selectedRow() const
{
    const QModelIndexList selected = m_selection.selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

int WorksContext::currentRow() const
{
    const int selected = selectedRow();
    if (selected >= 0)
        return selected;
    // clearSelection leaves the current index in place, so after a deselection this still finds
    // the row last chosen.
    const QModelIndex current = m_selection.currentIndex();
    return current.isValid() ? current.row() : -1;
}

QString WorksContext::selectedItem() const
{
    const int row = selectedRow();
    return row >= 0 ? rows().at(row) : QString();
}

void WorksContext::readerChanged()
{
    // The signal connection is direct, so all of this runs inside the reader's update or
    // applyFilePath call, while m_refreshing still has the value refreshListing gave it.
    emit folderRead(m_reader.folder());
    // A reading leaves no work selected, but for the refresh that others' changes ask for.
    const QString selected = m_refreshing ? selectedItem() : QString();
    m_items = worksListItems(m_reader.names());
    // A work hidden by the filter is remembered only across a refresh that still lists it; any
    // other reading forgets it.
    if (!m_refreshing || !m_items.contains(m_hidden))
        m_hidden.clear();
    const QStringList shown = rowsOf(m_items);
    // indexOf gives -1 when the selected work has gone or no longer matches the filter, and
    // setRows then selects nothing.
    setRows(shown, selected.isEmpty() ? -1 : static_cast<int>(shown.indexOf(selected)));
}

QStringList WorksContext::rowsOf(const QStringList& items)
{
    if (!filtering())
        return items;
    // Works that came since the search began are read as they come.
    m_search.load(m_files, m_folder, items);
    return m_search.filter(items, m_filter);
}

void WorksContext::setRows(const QStringList& shown, int selected)
{
    // Rebuilding the model drops the selection, so callers look up the selected work beforehand
    // and pass its new row. It is selected before rowsChanged goes out, so receivers find the
    // final state; selectionChanged is not emitted on this way.
    m_model.setRows(shown);
    if (selected >= 0)
        m_selection.setCurrentIndex(m_model.index(selected), QItemSelectionModel::ClearAndSelect);
    emit rowsChanged(shown);
}

void WorksContext::select(int row)
{
    // Choosing the same row again, or none when none is selected, emits no signal.
    if (row == selectedRow())
        return;
    if (row < 0) {
        // The row stays current: the keys go on from the work last chosen.
        m_selection.clearSelection();
    } else {
        m_selection.setCurrentIndex(m_model.index(row), QItemSelectionModel::ClearAndSelect);
    }
    emit selectionChanged(row);
}

void WorksContext::memoSaved(const QString& path)
{
    // Only the search text is renewed. The rows shown stay as they are until the next filtering.
    m_search.memoChanged(m_files, path);
}

void WorksContext::setFilter(const QString& text)
{
    // Set first, because rowsOf filters by m_filter and not by a parameter.
    m_filter = text;
    const QString selected = selectedItem();
    const QStringList shown = rowsOf(m_items);
    // Most keystrokes of a long word change no match.
    if (shown == rows())
        return;
    const int row = selected.isEmpty() ? -1 : static_cast<int>(shown.indexOf(selected));
    setRows(shown, row);
    // The selected work has just been filtered out: it is remembered and the pane lets its memo
    // go. When a later text shows it again with nothing else selected, the branch below selects it
    // through listClicked, which also reloads its memo and clears m_hidden.
    if (!selected.isEmpty() && row < 0) {
        m_hidden = selected;
        m_pane.letGo();
    } else if (selected.isEmpty() && !m_hidden.isEmpty() && shown.contains(m_hidden)) {
        listClicked(static_cast<int>(shown.indexOf(m_hidden)));
    }
}

void WorksContext::prepareSearch()
{
    m_search.load(m_files, m_folder, m_items);
}

bool WorksContext::selectFirstRow()
{
    if (rows().isEmpty())
        return false;
    listClicked(0);
    return true;
}

bool WorksContext::refreshListing()
{
    // The reader may hold another folder than the one shown, for instance after a switch whose
    // reading failed; its names then say nothing about m_folder.
    if (m_reader.folder().isEmpty() || m_reader.folder() != m_folder)
        return false;
    // Most changes are memos and pictures: the rows are rebuilt only when the works changed.
    if (WorksFolderReader::readWorkNames(m_files, m_reader.folder()) == m_reader.names())
        return false;
    // Taken before the update, since the rebuilt rows may no longer hold this work.
    const QString selected = selectedItem();
    m_refreshing = true;
    try {
        m_reader.update();
    } catch (const platform::FileError&) {
        // The flag must fall on failure too, or the next ordinary reading would keep the selection
        // like a refresh.
        m_refreshing = false;
        throw;
    }
    m_refreshing = false;
    if (!selected.isEmpty() && selectedRow() < 0)
        m_pane.letGo();
    return true;
}

CopyPlan WorksContext::copyPlan() const
{
    CopyPlan plan = planCopy(ListBox1Tag(), selectedRow(), selectedItem(), m_folders.KIJUNDIR2,
                             m_folders.KIJUNDIR3);
    // With a work selected the plan concerns that work alone, so the filter matters only when none
    // is.
    if (selectedRow() < 0 && filtering()) {
        plan.filtered = true;
        for (const QString& row : rows())
            plan.shown << removeExtension(row);
    }
    return plan;
}

void WorksContext::startUp()
{
    m_folder = m_folders.KIJUNDIR2;
    m_filter.clear();
    m_hidden.clear();
    m_search.clear();
    const QDate today = m_clock.today();
    emit calendarDateChanged(today);
    MemoState& memo = m_pane.memo();
    memo.MNOW.clear();
    // The date memo's name must stand before FDCHECK at the end, which builds the memo path from
    // it.
    memo.DNOW = m_paths.dateMemoName(today);
    m_pane.showDateHint();
    emit folderShown(false);
    FDCHECK(m_folders.KIJUNDIR2);
}

bool WorksContext::selectFirstWork()
{
    if (rows().isEmpty())
        return false;
    select(0);
    return true;
}

void WorksContext::FDCHECK(const QString& FD)
{
    try {
        // Reads only when FD is another folder than the reader's. For the same folder the list and
        // selection stay, and just the memo below is loaded.
        m_reader.applyFilePath(FD);
    } catch (const platform::FileError&) {
        // The caption already names FD: the previous folder's works and memo must not stay on
        // show as if they were FD's, where an edit would be saved under FD's path.
        m_items.clear();
        m_hidden.clear();
        setRows({}, -1);
        m_pane.lockEmpty();
        throw;
    }
    MemoState& memo = m_pane.memo();
    QString F;
    if (memo.isDateMemo()) {
        // showFolder empties DNOW on purpose; today's name is filled in here.
        if (memo.DNOW.isEmpty())
            memo.DNOW = m_paths.dateMemoName(m_clock.today());
        // Folder and name are joined as they stand; no separator is added here.
        F = FD + memo.DNOW;
    } else if (selectedRow() >= 0) {
        // A new reading leaves no row selected, so this branch serves calls for the folder already
        // read, such as a left press on the list.
        memo.MNOW = MemoPaths::workMemoName(selectedItem());
        F = FD + memo.MNOW;
    }
    if (F.isEmpty())
        m_pane.showNone();
    else
        m_pane.loadDetecting(F);
}

void WorksContext::TSAVE()
{
    m_pane.saveNow();
}

void WorksContext::showFolder(bool personal)
{
    // The edited memo is saved while m_folder still names the folder it was shown from.
    TSAVE();
    select(-1);
    m_hidden.clear();
    // The memos of the folder are read afresh by its next search.
    m_filter.clear();
    m_search.clear();
    emit calendarDateChanged(m_clock.today());
    m_pane.memo().DNOW.clear();
    m_folder = personal ? m_folders.KIJUNDIR3 : m_folders.KIJUNDIR2;
    emit folderShown(personal);
    emit captionChanged(m_folder);
    // The reader still holds the folder it read last, and FDCHECK below moves it to the new one.
    // If the same folder is shown again, FDCHECK reads nothing and this is the only fresh listing.
    // The filter is already empty, so readerChanged does not load the old folder's names into the
    // search.
    m_reader.update();
    m_pane.showDateHint();
    FDCHECK(m_folder);
}

void WorksContext::listClicked(int row)
{
    select(row);
    // A deselection ends here and leaves the pane, the hidden work and m_rflg untouched.
    if (row < 0)
        return;
    m_hidden.clear();
    const QString item = selectedItem();
    m_pane.showWorkHint();
    m_rflg = false;
    m_pane.memo().MNOW = MemoPaths::workMemoName(item);
    const QString F = MemoPaths::workMemo(m_folder, item);
    // Moving by keys: the pane may still hold an edited memo of another file.
    m_pane.saveShownUnless(F);
    m_pane.loadWorkMemo(F);
}

void WorksContext::listPressed(int row, bool rightButton)
{
    select(row);
    if (row < 0)
        return;
    m_hidden.clear();
    // Moving the selection has not changed the pane yet, so this saves the memo shown before the
    // press; FDCHECK below replaces it.
    TSAVE();
    if (rightButton) {
        // A right press ends with no work selected, and m_rflg makes the release read the list
        // again.
        select(-1);
        m_rflg = true;
        m_pane.showDateHint();
    } else {
        m_rflg = false;
        m_pane.showWorkHint();
    }
    FDCHECK(m_folder);
}

void WorksContext::listReleased()
{
    if (m_rflg)
        m_reader.update();
}

void WorksContext::calendarClicked(const QDate& day)
{
    // Saved before the hint and DNOW turn to the new day, while the pane still holds its old
    // subject.
    TSAVE();
    m_pane.showDateHint();
    select(-1);
    m_hidden.clear();
    m_pane.memo().DNOW = m_paths.dateMemoName(day);
    // The day's memo and its picture, as one subject.
    m_pane.loadDetecting(m_folder + m_pane.memo().DNOW);
}

QString WorksContext::workToOpen(int row)
{
    select(row);
    if (selectedRow() < 0)
        return {};
    m_pane.proposeCapture();
    return MemoPaths::workPath(m_folder, selectedItem());
}

QString WorksContext::workOpenedFromList(int row)
{
    // An empty result means no work is selected, and the memo's tag is then left as it was.
    const QString work = workToOpen(row);
    if (!work.isEmpty())
        m_pane.memo().tag = WorkMemo;
    return work;
}

} // namespace gallerio
