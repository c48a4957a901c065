#include "launcher/works/MemoState.h"

#include "launcher/works/MemoFile.h"
#include "launcher/works/MemoPaths.h"

namespace gallerio
{

QString tsaveTarget(const MemoState& state, const QString& KIJUNDIRNOW)
{
    return MemoPaths::saveTarget(state, KIJUNDIRNOW);
}

bool saveIfEdited(platform::FileSystem& files, const MemoState& state, const QString& target,
                  const QString& paneText)
{
    if (paneText == state.BKTEXT)
        return false;
    saveMemo(files, target, paneText);
    return true;
}

TsaveResult tsave(platform::FileSystem& files, const MemoState& state, const QString& KIJUNDIRNOW,
                  const QString& paneText)
{
    const QString F = MemoPaths::saveTarget(state, KIJUNDIRNOW);
    if (F.isEmpty())
        return TsaveResult::EmptyPane;
    return saveIfEdited(files, state, F, paneText) ? TsaveResult::Saved : TsaveResult::Unchanged;
}

} // namespace gallerio
