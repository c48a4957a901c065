#pragma once

#include "launcher/works/MemoPaths.h"
#include "launcher/works/MemoState.h"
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
// (KIJUNDIRNOW and ListBox1.Tag), the works list and its selection, the memo state, RFLG and
// the pane lock, with every transition of selecting works, pressing the list, clicking the
// calendar and switching folders.
//
// The window forwards each event with the pane's current text and shows what the signals say.
// Methods that read a folder or a memo throw platform::FileError as the window's handlers did;
// everything the window must show up to the failure has been signalled by then.
class WorksContext : public QObject
{
    Q_OBJECT
public:
    WorksContext(platform::FileSystem& files, const platform::Clock& clock,
                 MemoPaths::DateText dateText, QObject* parent = nullptr);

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
    void listClicked(int index, const QString& pane);
    void listPressed(int index, bool rightButton, const QString& pane);
    void listReleased();
    void calendarClicked(const QDate& day, const QString& pane);
    // "ひらく": the full path of the work selected at index with its capture name proposed, or
    // empty when none is selected (index -1).
    QString workToOpen(int index);
    // A double-click or Enter on the list: as workToOpen, and the pane counts as the work's memo.
    QString workOpenedFromList(int index);

    // The window was activated: a memo that someone else changed since it was shown replaces the
    // pane's text when the pupil has not edited it (an edit is kept with the other text when it
    // is saved).
    void refresh(const QString& pane);

    // The window showed pane text as the pane keeps it; when that differs from what was sent
    // (the pane folds some characters), the loaded text is what the pane holds.
    void paneShownAs(const QString& sent, const QString& held);

    // State.
    const MemoState& memo() const { return m_memo; }
    bool RFLG() const { return m_rflg; }
    int ListBox1Tag() const { return m_tag; }
    const QString& KIJUNDIRNOW() const { return m_folder; }
    const QString& KIJUNDIR2() const { return m_shared; }
    const QString& KIJUNDIR3() const { return m_personal; }
    const QStringList& items() const { return m_items; }
    int selected() const { return m_selected; }
    QString selectedItem() const;
    bool paneLocked() const { return m_locked; }
    QString hint() const { return m_hint; }
    const MemoPaths& paths() const { return m_paths; }
    // The folder reader behind the list (FileListBox2).
    WorksFolderReader& reader() { return m_reader; }

    // The pane's form of a text: line breaks as "\n", and the characters the memo pane folds.
    static QString paneForm(const QString& text);

signals:
    void folderRead(const QString& folder);
    void itemsChanged(const QStringList& items);
    void selectionChanged(int index);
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
    void select(int index);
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
    QString m_folder; // KIJUNDIRNOW
    int m_tag = 0;    // ListBox1.Tag: 1 shared, 2 personal
    QStringList m_items;
    int m_selected = -1;
    MemoState m_memo;
    bool m_rflg = false;
    bool m_locked = false;
    QString m_hint = QStringLiteral("メモ");
};

} // namespace gallerio
