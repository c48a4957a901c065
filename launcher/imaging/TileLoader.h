// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/imaging/TileSource.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

class ThumbnailStore;

// The tiles of the picture view, decoded on worker threads. A work's tile is made from the
// picture the preview pane would show (the same candidates, the first that decodes), after the
// same vetting the preview's worker applies, so that a pipe, a truncated file or a picture bomb
// never reaches a decoder. JPEGs are decoded reduced by libjpeg's scaled IDCT. The newest wish
// is served first; works that fall out of it are dropped from the queue, and their decodes under
// way are abandoned. With a thumbnail store, a current entry there is used instead of a decode,
// and every decode is stored there (a picture that cannot be read as a failure entry). At most
// capacity tiles are kept in memory, the least recently wanted dropped first.
class TileLoader : public TileSource
{
    Q_OBJECT
public:
    struct Stats {
        int decodes = 0;   // pictures decoded
        int stored = 0;    // tiles taken from the thumbnail store
        int declined = 0;  // pictures the vetting kept from the decoder
        int abandoned = 0; // decodes given up because their work was no longer wanted
    };

    // threads: the worker threads; 0 is one per core. store may be null; it must outlive this.
    TileLoader(const platform::FileSystem& fs, const ThumbnailStore* store, int edge = 128,
               int capacity = 400, int threads = 0, QObject* parent = nullptr);
    ~TileLoader() override;

    QImage tile(const QString& ownerPath) const override;
    void want(const QStringList& ownerPaths) override;
    void forget(const QString& ownerPath) override;
    void clear() override;
    void settle(const QStringList& ownerPaths, int msecs) override;
    int edge() const override { return m_edge; }

    Stats stats() const;
    // The tiles kept in memory (ready or known to have no picture).
    int kept() const { return int(m_tiles.size()); }
    // Waits until nothing is queued or under way and every result has been taken in; for tests
    // and benchmarks. Runs the calling thread's events.
    bool waitForIdle(int msecs);

    struct Shared;

private:
    Q_INVOKABLE void takeDone();

    struct Entry {
        QImage image; // null: the work has no picture that can be read
        quint64 used = 0;
        bool stale = false; // shown until its picture is read again
    };

    QStringList candidatesOf(const QString& ownerPath);
    void keep(const QString& ownerPath, const QImage& image);
    void taken(const QString& ownerPath, const std::shared_ptr<std::atomic_bool>& job,
               const QImage& image);

    const platform::FileSystem& m_fs;
    const int m_edge;
    const int m_capacity;
    std::shared_ptr<Shared> m_shared;
    QThreadPool m_pool;
    QHash<QString, Entry> m_tiles;
    // Works whose decode is queued or under way: their cancel flags.
    QHash<QString, std::shared_ptr<std::atomic_bool>> m_pending;
    QHash<QString, QStringList> m_candidates;
    QHash<QString, QString> m_folderStamps; // of the folders whose candidates are kept
    // The picture files of those folders, by case-folded name: one listing answers every
    // candidate of a folder's works.
    QHash<QString, QHash<QString, QString>> m_folderPictures;
    quint64 m_tick = 0;
};

} // namespace gallerio
