// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/works/CopyCommand.h"
#include "launcher/works/MemoPaths.h"
#include "launcher/works/MemoState.h"
#include "launcher/works/WorkSearch.h"
#include "launcher/works/WorksFolderReader.h"

#include <QDate>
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
// (KIJUNDIRNOW and ListBox1.Tag), the works list with its filter, the rows shown and the
// selection among them, the memo state, RFLG and the pane lock, with every transition of
// selecting works, pressing the list, clicking the calendar, searching and switching folders.
//
// Views follow it: each draws rows() and marks selectedRow(), redrawing on rowsChanged and
// selectionChanged, and reports the pupil's choices by row. A row is always a row of rows(), so
// every view and every command means the same work by it. The window forwards each event with
// the pane's current text and shows what the signals say. Methods that read a folder or a memo
// throw platform::FileError as the window's handlers did; everything the window must show up to
// the failure has been signalled by then.
class WorksContext : public QObject
{
    Q_OBJECT
public:
    WorksContext(platform::FileSystem& files, const platform::Clock& clock,
                 QObject* parent = nullptr);

    // The two works folders, fixed at start-up.
    void setFolders(const QString& shared, const QString& personal);

    // Start-up: the shared works folder shown, the calendar on today with its date memo, then
    // the folder entered (FDCHECK). Throws platform::FileError.
    void startUp();
    // Start-up: selects the first work; false when the list is empty.
    bool selectFirstWork();

    // Events. pane is the memo pane's text as it is now.
    void FDCHECK(const QString& FD);
    void TSAVE(const QString& pane);
    void showFolder(bool personal, const QString& pane);
    // row is the row of rows() the view selected, -1 for none.
    void listClicked(int row, const QString& pane);
    void listPressed(int row, bool rightButton, const QString& pane);
    void listReleased();
    void calendarClicked(const QDate& day, const QString& pane);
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
    void setFilter(const QString& text, const QString& pane);
    const QString& filter() const { return m_filter; }
    bool filtering() const { return !WorkSearch::isBlank(m_filter); }
    // Reads the memos of the folder's works for the search now rather than at the first letter.
    void prepareSearch();
    // The first row selected, as a move by keys does; false when no row is shown.
    bool selectFirstRow(const QString& pane);

    // Others changed the folder shown: it is read again when its works changed, keeping the
    // selection. When the selected work has gone, its edited memo is saved, the selection
    // dropped and the pane and picture emptied. True when the rows were rebuilt. Throws
    // platform::FileError when the folder cannot be read; nothing changes then.
    bool refreshListing(const QString& pane);

    // The window was activated: a memo that someone else changed since it was shown replaces the
    // pane's text when the pupil has not edited it (an edit is kept with the other text when it
    // is saved).
    void refresh(const QString& pane);

    // True when the pane's text is not what was loaded into it (an edit waits to be saved).
    bool paneEdited(const QString& pane) const { return !m_locked && pane != m_memo.BKTEXT; }

    // State.
    const MemoState& memo() const { return m_memo; }
    bool RFLG() const { return m_rflg; }
    ShownFolder ListBox1Tag() const { return m_tag; }
    const QString& KIJUNDIRNOW() const { return m_folder; }
    const QString& KIJUNDIR2() const { return m_shared; }
    const QString& KIJUNDIR3() const { return m_personal; }
    // Every listed work of the folder (the reader's names without the "_" works).
    const QStringList& items() const { return m_items; }
    // What the views show: the items, or the matches of the filter.
    const QStringList& rows() const { return m_rows; }
    // The selected row of rows(), -1 when none.
    int selectedRow() const { return m_selected; }
    QString selectedItem() const;
    bool paneLocked() const { return m_locked; }
    QString hint() const { return m_hint; }
    const MemoPaths& paths() const { return m_paths; }
    // The folder reader behind the list (FileListBox2).
    WorksFolderReader& reader() { return m_reader; }

    // The pane's form of a text, as a plain-text pane gives it back: line breaks as "\n", and
    // the characters the pane folds. paneTextChanged sends texts in this form.
    static QString paneForm(const QString& text);

signals:
    void folderRead(const QString& folder);
    // The rows shown changed; a view draws them and marks selectedRow(). selectionChanged is
    // sent for a selection that moves among the same rows.
    void rowsChanged(const QStringList& rows);
    void selectionChanged(int row);
    void paneTextChanged(const QString& text);
    void paneLockChanged(bool locked);
    void hintChanged(const QString& hint);
    void previewCleared();
    void previewRequested(const QString& path);
    void captionChanged(const QString& caption);
    void folderShown(bool personal);
    void calendarDateChanged(const QDate& date);
    void captureNameProposed(const QString& path);
    // A memo file was written or deleted from the pane.
    void memoSaved(const QString& path);

private:
    void readerChanged();
    void select(int row);
    void setRows(const QStringList& rows, int selected);
    QStringList rowsOf(const QStringList& items);
    // The selected work is no longer shown: its edited memo is saved, the pane emptied and
    // locked until a memo is shown again, the picture cleared.
    void letGoOfWork(const QString& pane);
    void noteSaved(const QString& path);
    void setHint(const QString& hint);
    void lock(bool locked);
    void showPane(const QString& text);
    void clearPane();
    void loadMemoDetecting(const QString& F);
    // Shows the memo read from bytes of an existing file, by the selection change's readers when
    // utf8First, else by the detecting reader.
    // False when the memo is too large to edit (the pane is to be locked).
    bool showMemo(const QByteArray& bytes, bool utf8First);
    void showNoMemo();
    void proposeCaptureName(const QString& item);

    platform::FileSystem& m_files;
    const platform::Clock& m_clock;
    MemoPaths m_paths;
    WorksFolderReader m_reader;
    QString m_shared;
    QString m_personal;
    QString m_folder;                  // KIJUNDIRNOW
    ShownFolder m_tag = NoFolderShown; // ListBox1.Tag
    QStringList m_items;
    QStringList m_rows;
    int m_selected = -1; // a row of m_rows
    QString m_filter;
    QString m_hidden; // the work selected when the filter hid it
    bool m_refreshing = false;
    WorkSearch m_search;
    MemoState m_memo;
    bool m_rflg = false;
    bool m_locked = false;
    QString m_hint = QStringLiteral("メモ");
};

} // namespace gallerio
