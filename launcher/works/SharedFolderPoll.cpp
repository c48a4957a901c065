// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/SharedFolderPoll.h"

#include "launcher/works/MemoFile.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemKind.h"

#include <QCryptographicHash>

#include <algorithm>

namespace gallerio
{

SharedFolderPoll::SharedFolderPoll(platform::FileSystem& files, MemoShown memoShown, KindOf kindOf,
                                   int intervalMs, QObject* parent)
    : QObject(parent), m_files(files), m_memoShown(std::move(memoShown)),
      m_kindOf(kindOf ? std::move(kindOf) : KindOf([](const QString& folder) {
          return platform::fileSystemKindOf(folder);
      }))
{
    // Precise: a coarse timer may come a twentieth early.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &SharedFolderPoll::look);
}

void SharedFolderPoll::follow(const QString& folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    const platform::FileSystemKind kind =
        folder.isEmpty() ? platform::FileSystemKind{} : m_kindOf(folder);
    m_network = kind.network;
    m_renew = kind.network && kind.keepsListings;
    // No look now: the window has just read the folder, and a start-up on a share waits for
    // every call. The first look tells the window in any case, which compares with what it shows.
    m_lastNames.clear();
    m_lastMemo.clear();
    updateTimer();
}

void SharedFolderPoll::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    updateTimer();
}

void SharedFolderPoll::updateTimer()
{
    if (m_network && m_shown) {
        if (!m_timer.isActive())
            m_timer.start();
    } else {
        m_timer.stop();
    }
}

QByteArray SharedFolderPoll::names() const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    try {
        QStringList names = m_files.listFiles(m_folder, {});
        std::sort(names.begin(), names.end());
        for (const QString& name : std::as_const(names)) {
            hash.addData(name.toUtf8());
            hash.addData(QByteArrayView("\0", 1));
        }
    } catch (const platform::FileError&) {
        // Gone for a moment (a share reconnecting): the same sight as the last unreadable one.
        return QByteArrayLiteral("unreadable");
    }
    return hash.result();
}

QByteArray SharedFolderPoll::memo() const
{
    const QString memo = m_memoShown ? m_memoShown() : QString();
    if (memo.isEmpty())
        return QByteArrayLiteral("none shown");
    try {
        return QCryptographicHash::hash(m_files.readFile(memo, kMemoReadLimit),
                                        QCryptographicHash::Sha1);
    } catch (const platform::FileError&) {
        return QByteArrayLiteral("unreadable");
    }
}

void SharedFolderPoll::look()
{
    if (!m_network || m_folder.isEmpty())
        return;
    QByteArray names = this->names();
    // The same names may be the client's kept listing, up to 20 s old, and so may those of the
    // first look, which the window has just been shown: only a change of its own in the folder
    // has the client read the folder again. A folder that takes no new file is not tried again;
    // its listings are then as old as the client keeps them.
    if (m_renew && (m_lastNames.isEmpty() || names == m_lastNames)) {
        if (m_files.renewListing(m_folder))
            names = this->names();
        else
            m_renew = false;
    }
    // After the listing, which on such a client also brings the files' sizes up to date.
    QByteArray memo = this->memo();
    if (names == m_lastNames && memo == m_lastMemo)
        return;
    m_lastNames = std::move(names);
    m_lastMemo = std::move(memo);
    emit changed();
}

} // namespace gallerio
