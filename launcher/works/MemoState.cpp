#include "launcher/works/MemoState.h"

#include "platform/PathNames.h"

#include "launcher/works/MemoFile.h"

namespace gallerio
{

QString tsaveTarget(const MemoState& state, const QString& KIJUNDIRNOW)
{
    const QString SF = KIJUNDIRNOW + (state.isDateMemo() ? state.DNOW : state.MNOW);
    if (SF.isEmpty())
        return {};
    return platform::replaceExtension(SF, QStringLiteral(".txt"));
}

TsaveResult tsave(platform::FileSystem& files, const MemoState& state, const QString& KIJUNDIRNOW,
                  const QString& paneText)
{
    const QString F = tsaveTarget(state, KIJUNDIRNOW);
    if (F.isEmpty())
        return TsaveResult::EmptyPane;
    if (paneText == state.BKTEXT)
        return TsaveResult::Unchanged;
    saveMemo(files, F, paneText);
    return TsaveResult::Saved;
}

} // namespace gallerio
