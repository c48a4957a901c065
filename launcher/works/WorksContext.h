// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/works/CopyCommand.h"
#include "launcher/works/MemoPane.h"
#include "launcher/works/MemoPaths.h"
#include "launcher/works/MemoState.h"
#include "launcher/works/WorkSearch.h"
#include "launcher/works/WorksFolderReader.h"
#include "launcher/works/WorksFolders.h"
#include "launcher/works/WorksModel.h"

#include <QDate>
#include <QItemSelectionModel>
#include <QObject>
#include <QStringList>

namespace platform
{
class Clock;
class FileSystem;
} // namespace platform

namespace gallerio
{

// The state of the works library behind the main window, without a widget: the folder shown
// (KIJUNDIRNOW and ListBox1.Tag), the works list with its filter, the rows shown as one model
// with one selection model, RFLG, and the memo pane that follows the selection, with every
// transition of selecting works, pressing the list, clicking the calendar, searching and
// switching folders.
//
// Views show model() through selection() and report the pupil's choices by row; nothing reads
// the selection back from a widget. Each transition runs to its end without a turn of the event
// loop; the pane announces its subject once it is final. Methods that read a folder or a memo
// throw platform::FileError as the window's handlers did; everything the window must show up to
// the failure has been signalled by then.
class WorksContext : public QObject
{
    Q_OBJECT
public:
    // folders: the two works folders, read where they are kept (they are fixed at start-up).
    WorksContext(platform::FileSystem& files, const platform::Clock& clock,
                 const WorksFolders& folders, QObject* parent = nullptr);

    // Start-up: the shared works folder shown, the calendar on today with its date memo, then
    // the folder entered (FDCHECK). Throws platform::FileError.
    void startUp();
    // Start-up: selects the first work; false when the list is empty.
    bool selectFirstWork();

    // Events.
    void FDCHECK(const QString& FD);
    void TSAVE();
    void showFolder(bool personal);
    // row is the row of rows() the view chose, -1 for none.
    void listClicked(int row);
    void listPressed(int row, bool rightButton);
    void listReleased();
    void calendarClicked(const QDate& day);
    // "ひらく": the full path of the work selected at row with its capture name proposed, or
    // empty when none is selected (row -1).
    QString workToOpen(int row);
    // A double-click or Enter on the list: as workToOpen, and the pane counts as the work's memo.
    QString workOpenedFromList(int row);
    // The copy command's plan for what is shown: the selected work; with none selected, every
    // work of the folder, or while a filter is set, the works the rows show.
    CopyPlan copyPlan() const;

    // The search. Only the rows that match text (by name or memo, WorkSearch) are shown. A
    // selected work that the filter hides is let go as a move to another memo does (its edited
    // memo saved) and the pane and picture are emptied; while nothing else is chosen it is
    // selected again as soon as a filter shows it (an empty text shows every work).
    void setFilter(const QString& text);
    const QString& filter() const { return m_filter; }
    bool filtering() const { return !WorkSearch::isBlank(m_filter); }
    // Reads the memos of the folder's works for the search now rather than at the first letter.
    void prepareSearch();
    // The first row selected, as a move by keys does; false when no row is shown.
    bool selectFirstRow();

    // Others changed the folder shown: it is read again when its works changed, keeping the
    // selection. When the selected work has gone, its edited memo is saved, the selection
    // dropped and the pane and picture emptied. True when the rows were rebuilt. Throws
    // platform::FileError when the folder cannot be read; nothing changes then.
    bool refreshListing();

    // The window was activated: a memo that someone else changed since it was shown replaces the
    // pane's text when the pupil has not edited it (an edit is kept with the other text when it
    // is saved).
    void refresh() { m_pane.refresh(); }

    // The memo pane, which follows the selection.
    MemoPane& pane() { return m_pane; }
    const MemoPane& pane() const { return m_pane; }

    // State.
    const MemoState& memo() const { return m_pane.memo(); }
    bool RFLG() const { return m_rflg; }
    ShownFolder ListBox1Tag() const;
    const QString& KIJUNDIRNOW() const { return m_folder; }
    const QString& KIJUNDIR2() const { return m_folders.KIJUNDIR2; }
    const QString& KIJUNDIR3() const { return m_folders.KIJUNDIR3; }
    // Every listed work of the folder (the reader's names without the "_" works).
    const QStringList& items() const { return m_items; }
    // What the views show: the items, or the matches of the filter.
    WorksModel& model() { return m_model; }
    QItemSelectionModel& selection() { return m_selection; }
    const QStringList& rows() const { return m_model.rows(); }
    // The selected row of rows(), -1 when none.
    int selectedRow() const;
    // The row the keys move from: the selected one, or the one last chosen while none is.
    int currentRow() const;
    QString selectedItem() const;
    bool paneLocked() const { return m_pane.locked(); }
    QString hint() const { return m_pane.hint(); }
    const MemoPaths& paths() const { return m_paths; }
    // The folder reader behind the list (FileListBox2).
    WorksFolderReader& reader() { return m_reader; }

signals:
    void folderRead(const QString& folder);
    // The rows shown were rebuilt (the model was reset and its selection set again).
    void rowsChanged(const QStringList& rows);
    // The selection moved among the same rows.
    void selectionChanged(int row);
    void captionChanged(const QString& caption);
    void folderShown(bool personal);
    void calendarDateChanged(const QDate& date);
    // An edited memo could not be stored (the file server refused it): the pupil is told.
    void memoSaveFailed(const QString& message);

private:
    void readerChanged();
    void select(int row);
    void setRows(const QStringList& rows, int selected);
    QStringList rowsOf(const QStringList& items);
    void memoSaved(const QString& path);

    platform::FileSystem& m_files;
    const platform::Clock& m_clock;
    MemoPaths m_paths;
    WorksFolderReader m_reader;
    const WorksFolders& m_folders;
    QString m_folder; // KIJUNDIRNOW
    QStringList m_items;
    WorksModel m_model;
    QItemSelectionModel m_selection;
    QString m_filter;
    QString m_hidden; // the work selected when the filter hid it
    bool m_refreshing = false;
    WorkSearch m_search;
    MemoPane m_pane;
    bool m_rflg = false;
};

} // namespace gallerio
