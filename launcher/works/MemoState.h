// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/works/FormTags.h"

#include <QByteArray>
#include <QString>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// The memo state shared by the works library and the main window.
struct MemoState {
    MemoKind tag = DateMemo; // Memo2.Tag
    QString MNOW;            // "/" + the selected work's memo file name
    QString DNOW;            // "/" + the date memo's file name
    QString BKF;             // full path of the memo shown; empty before the first load
    QString BKTEXT;          // the pane's text right after the last load

    // The file BKF as the last load found it, to tell whether someone else wrote it since.
    struct Shown {
        bool exists = false;
        QByteArray bytes;
        bool lossy = false;     // its reading was not clean (see MemoText)
        bool utf8First = false; // loaded by the selection change, which tries UTF-8 first
    } shown;

    bool isDateMemo() const { return tag >= DateMemo; }
};

// The memo file TSAVE writes: KIJUNDIRNOW + DNOW (date memo) or + MNOW (work memo) with its
// extension replaced by ".txt"; empty when that path is empty (then the pane is emptied).
QString tsaveTarget(const MemoState& state, const QString& KIJUNDIRNOW);

enum class TsaveResult {
    EmptyPane, // no target: the caller empties the pane
    Unchanged, // the pane equals BKTEXT: nothing touched
    Saved      // written or deleted by saveMemo (failure: see tsave)
};

// What saving an edited pane came to.
struct MemoSaveResult {
    bool edited = false; // the pane differed from BKTEXT
    QString failure;     // why the edit could not be stored, for the pupil; empty when it was
};

// The one rule for saving the pane: nothing when its text equals BKTEXT; otherwise it is written
// to target by the memo write rule (an empty pane deletes target), with two guards when target
// is the file the pane was loaded from (BKF):
// - Someone else changed the file since (another PC on the class folder, a teacher's editor):
//   nothing anyone wrote may disappear, so the file keeps the other text first, then
//   kBothTextsLine, then the pane's text. A teacher reads them top to bottom as they were
//   written. A cleared pane leaves the other text as it is.
// - Its reading was not clean (a damaged UTF-8 memo, bytes code page 932 has no character for):
//   the file's bytes are first kept beside it (name + ".bak", or ".2.bak" and so on when that
//   name holds something else); if they cannot be kept, the file is not replaced.
// Two PCs saving the memo at one instant take turns through a FileLock; as that lock may not
// hold on every file server, the replace also goes ahead only while the lock is still this one's
// and the file still holds what was read for the compare; otherwise the compare is made again.
MemoSaveResult saveIfEdited(platform::FileSystem& files, const MemoState& state,
                            const QString& target, const QString& paneText);

// The version of a memo file that a save locks (platform::FileLock): what it holds, or that it is
// missing.
QByteArray memoVersion(bool exists, const QByteArray& bytes);

// The line between the other writer's text and the pane's in a memo both wrote.
extern const QString kBothTextsLine;

// Keeps bytes beside path under the first free name of path + ".bak", ".2.bak", ... (a name that
// already holds these bytes counts as kept). False when they could not be written.
bool keepBeside(platform::FileSystem& files, const QString& path, const QByteArray& bytes);

// TSAVE without the pane: target, edit test, write rule. BKF and BKTEXT stay unchanged.
// failure, when given, receives why an edit could not be stored (empty when it was).
TsaveResult tsave(platform::FileSystem& files, const MemoState& state, const QString& KIJUNDIRNOW,
                  const QString& paneText, QString* failure = nullptr);

} // namespace gallerio
