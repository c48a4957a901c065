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

SharedFolderPoll::SharedFolderPoll(const platform::FileSystem& files, MemoShown memoShown,
                                   NetworkTest onNetwork, int intervalMs, QObject* parent)
    : QObject(parent), m_files(files), m_memoShown(std::move(memoShown)),
      m_onNetwork(onNetwork ? std::move(onNetwork) : NetworkTest([](const QString& folder) {
          return platform::fileSystemKindOf(folder).network;
      }))
{
    // Precise: a coarse timer may come a twentieth early, and two looks then fall inside the
    // time an sshfs client keeps a listing.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &SharedFolderPoll::look);
}

void SharedFolderPoll::follow(const QString& folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    m_network = !folder.isEmpty() && m_onNetwork(folder);
    // No look now: the window has just read the folder, and a start-up on a share waits for
    // every call. The first look tells the window in any case, which compares with what it shows.
    m_last.clear();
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

QByteArray SharedFolderPoll::sight() const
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
    hash.addData(QByteArrayView("\0memo\0", 6));
    const QString memo = m_memoShown ? m_memoShown() : QString();
    if (!memo.isEmpty()) {
        try {
            hash.addData(m_files.readFile(memo, kMemoReadLimit));
        } catch (const platform::FileError&) {
            hash.addData(QByteArrayView("\0none", 5));
        }
    }
    return hash.result();
}

void SharedFolderPoll::look()
{
    if (!m_network || m_folder.isEmpty())
        return;
    QByteArray now = sight();
    if (now == m_last)
        return;
    m_last = std::move(now);
    emit changed();
}

} // namespace gallerio
