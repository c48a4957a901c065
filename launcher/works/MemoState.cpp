// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/MemoState.h"

#include "launcher/works/MemoFile.h"
#include "launcher/works/MemoPaths.h"
#include "platform/FileError.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"
#include "portable/TextCodec.h"

#include <QDir>
#include <QThread>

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
// An SMB client replaces a file by removing it first and renaming the new one after: a memo that
// another PC is replacing is missing, or cannot be opened, for a moment, so it is looked at again
// before either is believed.
std::optional<QByteArray> memoNow(const platform::FileSystem& files, const QString& target,
                                  bool* exists)
{
    constexpr int kLooks = 4;
    for (int look = 1;; ++look) {
        *exists = files.fileExists(target);
        if (*exists) {
            try {
                return files.readFile(target, kMemoReadLimit);
            } catch (const platform::FileError&) {
                // What is there cannot be read: the write fails the same way or replaces it as
                // it always did.
                if (look >= kLooks)
                    return std::nullopt;
            }
        } else if (look >= kLooks) {
            return QByteArray();
        }
        QThread::msleep(20);
    }
}

// Rounds of compare and replace before giving up on a memo that keeps changing under it.
constexpr int kSaveRounds = 20;

} // namespace

QByteArray memoVersion(bool exists, const QByteArray& bytes)
{
    return exists ? '+' + bytes : QByteArray("-");
}

MemoSaveResult saveIfEdited(platform::FileSystem& files, const MemoState& state,
                            const QString& target, const QString& paneText)
{
    if (paneText == state.BKTEXT)
        return {};
    MemoSaveResult result{true, {}};
    const QString real = files.resolve(target);
    QByteArray lastSeen = memoVersion(state.shown.exists && target == state.BKF, state.shown.bytes);
    for (int round = 0; round < kSaveRounds; ++round) {
        // Another PC may save the same memo at the same moment: the compare below and the
        // replace must not interleave with its own, or one text is lost.
        bool exists = false;
        const std::optional<QByteArray> now = memoNow(files, target, &exists);
        const auto movedOn = [&] {
            bool existsNow = false;
            const std::optional<QByteArray> again = memoNow(files, target, &existsNow);
            return existsNow != exists || again != now;
        };
        // The lock is on the memo as read: a PC that saved first leaves another version, which
        // is read and locked afresh. A memo that is missing may be one that another PC is
        // replacing (an SMB client removes it first): that PC holds the lock of the version last
        // seen here.
        if (exists && now)
            lastSeen = memoVersion(true, *now);
        const platform::FileLock lock(real, lastSeen, movedOn);
        if (lock.moved() || (lock.held() && movedOn()))
            continue;
        QString text = paneText;
        if (target == state.BKF) {
            const bool changed = now && (exists != state.shown.exists || *now != state.shown.bytes);
            if (changed && exists) {
                const MemoText theirs = decodeMemoDetecting(*now);
                const QStringList theirLines = portable::splitLines(theirs.text);
                if (memoIsEmpty(paneText) || theirLines == portable::splitLines(paneText))
                    return result;
                if (theirs.lossy && !keepBeside(files, target, *now))
                    return result;
                text = portable::joinLinesCrLf(theirLines) + kBothTextsLine +
                       QStringLiteral("\r\n") + paneText;
            } else if (exists && state.shown.lossy &&
                       !keepBeside(files, target, now.value_or(state.shown.bytes))) {
                return result;
            }
        }
        bool raced = false;
        const auto stillAsRead = [&](const QString&) {
            raced = (lock.held() && !lock.stillHeld()) || (now && movedOn());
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
