// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace gallerio
{

// Watches the one works folder shown and reports a burst of changes in it (MicroWorlds EX saving
// a work writes several files, a copy many) as one change, once the folder has been quiet for a
// moment, or at the latest after a longer while during a long copy.
class FolderWatch : public QObject
{
    Q_OBJECT
public:
    explicit FolderWatch(int quietMs = 300, int longestMs = 2000, QObject* parent = nullptr);

    // Watches folder instead of the folder watched so far; an empty folder stops watching.
    void watch(const QString& folder);
    QString folder() const { return m_folder; }

    // False where changes made by others may not be reported: no watch could be set (the
    // folder is missing, the system's limit is reached) or the folder lies on a network file
    // system, where another machine's writes are never seen. The window then reads the folder
    // again when it is activated.
    bool reliable() const { return m_reliable; }

    // True when folder lies on a file system whose changes by other machines are not reported.
    static bool onNetworkFileSystem(const QString& folder);

signals:
    // Once per burst of changes in the folder watched.
    void changed();

private:
    void noteChange();
    void fire();

    QFileSystemWatcher m_watcher;
    QTimer m_quiet;
    QTimer m_longest;
    QString m_folder;
    bool m_reliable = false;
};

} // namespace gallerio
