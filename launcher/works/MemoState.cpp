#include "launcher/works/MemoState.h"

#include "launcher/works/MemoFile.h"
#include "launcher/works/MemoPaths.h"
#include "platform/FileError.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

#include <QDir>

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

namespace
{

// What the memo file holds now: nullopt when it cannot be read, an empty array when it is gone.
std::optional<QByteArray> memoNow(const platform::FileSystem& files, const QString& target,
                                  bool* exists)
{
    *exists = files.fileExists(target);
    try {
        return *exists ? files.readFile(target, kMemoReadLimit) : QByteArray();
    } catch (const platform::FileError&) {
        // What is there cannot be read: the write fails the same way or replaces it as it
        // always did.
        return std::nullopt;
    }
}

// Rounds of compare and replace before giving up on a memo that keeps changing under it.
constexpr int kSaveRounds = 20;

} // namespace

MemoSaveResult saveIfEdited(platform::FileSystem& files, const MemoState& state,
                            const QString& target, const QString& paneText)
{
    if (paneText == state.BKTEXT)
        return {};
    MemoSaveResult result{true, {}};
    const QString real = files.resolve(target);
    for (int round = 0; round < kSaveRounds; ++round) {
        // Another PC may save the same memo at the same moment: the compare below and the
        // replace must not interleave with its own, or one text is lost.
        const platform::FileLock lock(real);
        bool exists = false;
        const std::optional<QByteArray> now = memoNow(files, target, &exists);
        QString text = paneText;
        if (target == state.BKF) {
            const bool changed = now && (exists != state.shown.exists || *now != state.shown.bytes);
            if (changed && exists) {
                const MemoText theirs = decodeMemoDetecting(*now);
                const QStringList theirLines = platform::splitLines(theirs.text);
                if (memoIsEmpty(paneText) || theirLines == platform::splitLines(paneText))
                    return result;
                if (theirs.lossy && !keepBeside(files, target, *now))
                    return result;
                text = platform::joinLinesCrLf(theirLines) + kBothTextsLine +
                       QStringLiteral("\r\n") + paneText;
            } else if (exists && state.shown.lossy &&
                       !keepBeside(files, target, now.value_or(state.shown.bytes))) {
                return result;
            }
        }
        bool raced = false;
        const auto stillAsRead = [&](const QString&) {
            bool existsNow = false;
            raced = (lock.held() && !lock.stillHeld()) ||
                    (now && (!exists || memoNow(files, target, &existsNow) != now));
            return !raced;
        };
        const std::optional<QString> failure = saveMemo(files, target, text, stillAsRead);
        if (raced)
            continue;
        if (failure)
            result.failure = *failure;
        return result;
    }
    result.failure = QStringLiteral("ファイル %1 は ほかの画面が 書きかえつづけているので、"
                                    "メモを のこせませんでした。")
                         .arg(QDir::toNativeSeparators(real));
    return result;
}

TsaveResult tsave(platform::FileSystem& files, const MemoState& state, const QString& KIJUNDIRNOW,
                  const QString& paneText, QString* failure)
{
    const QString F = MemoPaths::saveTarget(state, KIJUNDIRNOW);
    if (F.isEmpty())
        return TsaveResult::EmptyPane;
    const MemoSaveResult saved = saveIfEdited(files, state, F, paneText);
    if (failure)
        *failure = saved.failure;
    return saved.edited ? TsaveResult::Saved : TsaveResult::Unchanged;
}

} // namespace gallerio
