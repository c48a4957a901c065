// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/MemoState.h"

#include "launcher/works/MemoFile.h"
#include "launcher/works/MemoPaths.h"
#include "platform/FileError.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

#include <optional>

namespace gallerio
{

QString tsaveTarget(const MemoState& state, const QString& KIJUNDIRNOW)
{
    return MemoPaths::saveTarget(state, KIJUNDIRNOW);
}

const QString kBothTextsLine =
    QStringLiteral("―――― ↑ ほかの画面で書かれたメモ ／ ↓ この画面で書いたメモ ――――");

bool keepBeside(platform::FileSystem& files, const QString& path, const QByteArray& bytes)
{
    for (int n = 1; n <= 99; ++n) {
        const QString name =
            n == 1 ? path + QStringLiteral(".bak") : path + QStringLiteral(".%1.bak").arg(n);
        try {
            if (files.fileExists(name)) {
                if (files.readFile(name, kMemoReadLimit) == bytes)
                    return true;
                continue;
            }
            if (files.dirExists(name))
                continue;
            files.writeFile(name, bytes);
            return true;
        } catch (const platform::FileError&) {
            return false;
        }
    }
    return false;
}

bool saveIfEdited(platform::FileSystem& files, const MemoState& state, const QString& target,
                  const QString& paneText)
{
    if (paneText == state.BKTEXT)
        return false;
    // Another window may save the same memo at the same moment: the compare below and the
    // replace must not interleave with its own, or one text is lost.
    const platform::FileLock lock(files.resolve(target));
    if (target == state.BKF) {
        const bool exists = files.fileExists(target);
        std::optional<QByteArray> now;
        try {
            now = exists ? files.readFile(target, kMemoReadLimit) : QByteArray();
        } catch (const platform::FileError&) {
            // What is there cannot be read: the write below fails the same way or replaces it
            // as it always did.
        }
        const bool changed = now && (exists != state.shown.exists || *now != state.shown.bytes);
        if (changed && exists) {
            const MemoText theirs = decodeMemoDetecting(*now);
            const QStringList theirLines = platform::splitLines(theirs.text);
            if (memoIsEmpty(paneText) || theirLines == platform::splitLines(paneText))
                return true;
            if (theirs.lossy && !keepBeside(files, target, *now))
                return true;
            saveMemo(files, target,
                     platform::joinLinesCrLf(theirLines) + kBothTextsLine + QStringLiteral("\r\n") +
                         paneText);
            return true;
        }
        if (exists && state.shown.lossy &&
            !keepBeside(files, target, now.value_or(state.shown.bytes)))
            return true;
    }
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
