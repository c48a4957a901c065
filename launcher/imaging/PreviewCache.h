// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// Decoded preview pictures, so that a selection costs at most one decode and the next arrow key
// finds its picture ready. Pictures are kept by file (resolved path, size, modification and
// change times, inode), so a file replaced by a new capture is decoded afresh; at most capacity
// pictures are kept, and they are dropped when the owners move to another folder. Neighbours are
// decoded on a worker thread of the cache's own; the calling (GUI) thread never waits for one:
// a picture still being decoded there is decoded by the caller itself. Files whose size, type or
// header would make a bad decode (a pipe, a device, a picture above kMaxPicturePixels) are never
// handed to the worker. Destruction abandons the worker's decode instead of waiting for it.
class PreviewCache
{
public:
    struct Stats {
        int callerDecodes = 0; // on the calling thread, by preview()
        int workerDecodes = 0; // finished on the worker
        int hits = 0;          // of preview()
        int declined = 0;      // files refused to the worker by their size, type or header
    };

    explicit PreviewCache(const platform::FileSystem& fs, QSize pane = QSize(398, 291),
                          int capacity = 32);
    ~PreviewCache();
    PreviewCache(const PreviewCache&) = delete;
    PreviewCache& operator=(const PreviewCache&) = delete;

    // What loadPreview(fs, ownerPath, pane) gives, decoded only when no unchanged copy is kept.
    // ownerPath becomes the shown owner.
    QImage preview(const QString& ownerPath);

    // Decodes the pictures of ownerPaths on the worker, in order; replaces what was still waiting.
    void prefetch(const QStringList& ownerPaths);
    // The neighbours of a selection at index of count owners (ownerAt gives one): the next in
    // the direction of travel (from the index given before), the one before, then two more ahead.
    void prefetchAround(int index, int count, const std::function<QString(int)>& ownerAt);

    // Drops every picture and waiting decode, and forgets the shown owner and the direction.
    void clear();

    // The owner whose picture preview() was last asked for; empty after clear().
    QString shownOwner() const { return m_shownOwner; }

    Stats stats() const;
    // Waits until the worker has nothing left to do; for tests and benchmarks.
    bool waitForPrefetch(int msecs);

    // The pictures kept and the worker's flags, shared with the worker's tasks.
    struct Shared;

private:
    void enterFolderOf(const QString& ownerPath);

    const platform::FileSystem& m_fs;
    QSize m_pane;
    std::shared_ptr<Shared> m_shared;
    QThreadPool m_worker;
    QString m_folder;
    QHash<QString, QStringList> m_candidates; // of neighbours, by owner
    QString m_candidatesStamp;
    QString m_shownOwner;
    int m_lastIndex = -1;
    Stats m_stats;
};

} // namespace gallerio
