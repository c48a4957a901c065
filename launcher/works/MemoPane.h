// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/works/MemoState.h"

#include <QObject>
#include <QString>
#include <functional>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// The memo pane without its widget: what it shows and edits (its subject, a work's memo or a
// day's; the memo state with the text as loaded; the hint; the lock), and the one thing that
// saves it. The works context says what is selected and asks the pane to follow; the window's
// editor shows textShown and gives its text back through the text source.
//
// Each transition of the works context ends with the pane's subject final: subjectChanged goes
// out then, once, and the picture and the capture's proposed name follow it.
class MemoPane : public QObject
{
    Q_OBJECT
public:
    // The folder shown (KIJUNDIRNOW), read where the works state keeps it.
    using FolderSource = std::function<QString()>;
    MemoPane(platform::FileSystem& files, FolderSource folder, QObject* parent = nullptr);

    // Where the pane's current text comes from: the editor that shows it. Without one, the
    // text last shown.
    using TextSource = std::function<QString()>;
    void setTextSource(TextSource source) { m_source = std::move(source); }
    QString text() const;

    // The pane's form of a text, as a plain-text pane gives it back: line breaks as "\n", and
    // the characters the pane folds. textShown sends texts in this form.
    static QString paneForm(const QString& text);

    // State.
    const MemoState& memo() const { return m_memo; }
    MemoState& memo() { return m_memo; }
    const QString& hint() const { return m_hint; }
    bool locked() const { return m_locked; }
    // True when the pane's text is not what was loaded into it (an edit waits to be saved).
    bool edited() const { return !m_locked && text() != m_memo.BKTEXT; }
    // The memo file the pane shows (BKF), empty when it shows none.
    const QString& subject() const { return m_subject; }
    // The picture a capture is proposed to be saved as: the subject's ".jpeg".
    QString capturePicture() const;

    // Saves an edit now, to the file the memo state names for the folder shown (TSAVE). The one
    // entry point for every save of the pane: every transition, and whoever must save before
    // the program goes.
    void saveNow();
    // saveNow while the pupil stays on the memo (a pause in typing, the session ending): then
    // what the file now holds is what the pane was loaded from, so that the next save compares
    // with it rather than taking this write for another writer's. When the save kept another
    // writer's text above the pane's, the pane shows the file as it now is.
    void saveInPlace();
    // Saves an edit to the memo shown (BKF) when it differs from next (a move by keys).
    void saveShownUnless(const QString& next);

    // Transitions, each ending with the subject announced.
    void showWorkHint();
    void showDateHint();
    // The memo F by the detecting reader; an unreadable file locks the pane and throws.
    void loadDetecting(const QString& F);
    // The work memo F by the selection change's reader (UTF-8 first); an unreadable file locks
    // the pane.
    void loadWorkMemo(const QString& F);
    // Nothing to show (no work selected for a work memo): the pane empty and open.
    void showNone();
    // The work shown is gone (hidden by the filter, removed): its edit saved, the pane emptied
    // and locked until a memo is shown again, the picture cleared.
    void letGo();
    // The folder cannot be read: the pane emptied and locked, nothing saved.
    void lockEmpty();
    // The pane shows no memo while start-up or a switch has none to show yet.
    void emptyText();

    // The window was activated: a memo that someone else changed since it was shown replaces the
    // pane's text when the pupil has not edited it.
    void refresh();

    // The subject's announcement again (an open proposes its capture name anew).
    void proposeCapture();

signals:
    void textShown(const QString& text);
    void lockChanged(bool locked);
    void hintChanged(const QString& hint);
    // The memo file the pane now shows (empty: none), its kind, once the transition is final.
    void subjectChanged(const QString& memoPath, MemoKind kind);
    void captureNameProposed(const QString& path);
    // A memo file was written or deleted from the pane.
    void saved(const QString& path);
    // An edited memo could not be stored at path (a file server refused it).
    void saveFailed(const QString& path, const QString& message);

private:
    void setHint(const QString& hint);
    void lock(bool locked);
    void show(const QString& text);
    bool showMemo(const QByteArray& bytes, bool utf8First);
    void showNoMemo();
    void announce();
    void noteSaved(const QString& path, const MemoSaveResult& result);

    platform::FileSystem& m_files;
    FolderSource m_folder;
    TextSource m_source;
    MemoState m_memo;
    QString m_shownText;
    QString m_subject;
    bool m_locked = false;
    QString m_failedAt; // the memo whose failure to be stored was said last
    QString m_hint = QStringLiteral("メモ");
};

} // namespace gallerio
