// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/FolderWatch.h"

#include "platform/FileSystemKind.h"

namespace gallerio
{

// Gathers bursts of folder changes into single changed() signals with two single-shot timers. Each
// change restarts the quiet timer, the first one of a burst also starts the longest timer, and
// whichever runs out first reports through fire.
FolderWatch::FolderWatch(int quietMs, int longestMs, QObject* parent) : QObject(parent)
{
    m_quiet.setSingleShot(true);
    m_quiet.setInterval(quietMs);
    m_longest.setSingleShot(true);
    m_longest.setInterval(longestMs);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &FolderWatch::noteChange);
    connect(&m_quiet, &QTimer::timeout, this, &FolderWatch::fire);
    connect(&m_longest, &QTimer::timeout, this, &FolderWatch::fire);
}

bool FolderWatch::onNetworkFileSystem(const QString& folder)
{
    return platform::fileSystemKindOf(folder).network;
}

void FolderWatch::watch(const QString& folder)
{
    const QStringList watched = m_watcher.directories();
    // The watcher is asked too, because a folder that was removed and made again needs a new watch
    // under the same name.
    if (folder == m_folder && !folder.isEmpty() && watched.contains(folder))
        return;
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    // A burst still pending for the old folder must not be reported for the new one.
    m_quiet.stop();
    m_longest.stop();
    m_folder = folder;
    m_reliable = false;
    if (folder.isEmpty())
        return;
    m_reliable = m_watcher.addPath(folder) && !onNetworkFileSystem(folder);
}

void FolderWatch::noteChange()
{
    m_quiet.start();
    // Not restarted while running: at 300 and 2000 ms, changes every 100 ms are still reported
    // after about 2000.
    if (!m_longest.isActive())
        m_longest.start();
}

void FolderWatch::fire()
{
    m_quiet.stop();
    m_longest.stop();
    // A folder removed and made again drops out of the watcher: watch it anew.
    if (!m_folder.isEmpty() && !m_watcher.directories().contains(m_folder))
        m_reliable = m_watcher.addPath(m_folder) && !onNetworkFileSystem(m_folder);
    emit changed();
}

} // namespace gallerio
