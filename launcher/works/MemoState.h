#pragma once

#include <QString>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// The memo state shared by the works library and the main window.
struct MemoState {
    int tag = 2;    // Memo2.Tag: 1 work memo, 2 (or more) date memo
    QString MNOW;   // "/" + the selected work's memo file name
    QString DNOW;   // "/" + the date memo's file name
    QString BKF;    // full path of the memo shown; empty before the first load
    QString BKTEXT; // the pane's text right after the last load

    bool isDateMemo() const { return tag >= 2; }
};

// The memo file TSAVE writes: KIJUNDIRNOW + DNOW (date memo) or + MNOW (work memo) with its
// extension replaced by ".txt"; empty when that path is empty (then the pane is emptied).
QString tsaveTarget(const MemoState& state, const QString& KIJUNDIRNOW);

enum class TsaveResult {
    EmptyPane, // no target: the caller empties the pane
    Unchanged, // the pane equals BKTEXT: nothing touched
    Saved      // written or deleted by saveMemo (failures ignored)
};

// The one rule for saving the pane: when its text differs from BKTEXT it is written to target
// by the memo write rule (an empty pane deletes target; failures ignored). True when it wrote.
bool saveIfEdited(platform::FileSystem& files, const MemoState& state, const QString& target,
                  const QString& paneText);

// TSAVE without the pane: target, edit test, write rule. BKF and BKTEXT stay unchanged.
TsaveResult tsave(platform::FileSystem& files, const MemoState& state, const QString& KIJUNDIRNOW,
                  const QString& paneText);

} // namespace gallerio
