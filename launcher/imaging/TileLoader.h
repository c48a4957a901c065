// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/imaging/PictureCache.h"
#include "launcher/imaging/PictureCandidates.h"
#include "launcher/imaging/PictureJob.h"
#include "launcher/imaging/TileSource.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

class ThumbnailStore;

// The tiles of the picture view, decoded by picture jobs. A work's tile is made from the
// picture the preview pane would show (the same candidates, the first that decodes), after the
// same vetting the preview's jobs apply, so that a pipe, a truncated file or a picture bomb
// never reaches a decoder. JPEGs are decoded reduced by libjpeg's scaled IDCT. The newest wish
// is served first; works that fall out of it are dropped from the queue, and their decodes under
// way are abandoned. With a thumbnail store, a current entry there is used instead of a decode,
// and every decode is stored there (a picture that cannot be read as a failure entry). The tiles
// are kept by the version of the file they were made from, within the bytes of capacity tiles
// of edge × edge, the least recently wanted dropped first.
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

    // threads: the jobs that run at once; 0 is one per core. store may be null; it must
    // outlive this.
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
    // The works whose tile is kept in memory (ready or known to have no picture).
    int kept() const;
    // The bytes of the tiles kept, and their bound.
    qint64 keptBytes() const { return m_pictures.bytes(); }
    qint64 budget() const { return m_pictures.budget(); }
    // Waits until nothing is queued or under way and takes in every result; for tests and
    // benchmarks.
    bool waitForIdle(int msecs);

    struct Counters {
        std::atomic_int decodes{0};
        std::atomic_int stored{0};
        std::atomic_int declined{0};
        std::atomic_int abandoned{0};
    };

private:
    // The one hand-back: the tiles of the jobs that are done, on the window's thread.
    void takeDone();
    PictureJob startJob(const QString& ownerPath, const QStringList& candidates);

    struct Shown {
        QString key;        // of the file the tile was made from; empty: no picture
        bool stale = false; // shown until its picture is read again
    };

    const platform::FileSystem& m_fs;
    const ThumbnailStore* m_store;
    const int m_edge;
    const int m_capacity;
    std::shared_ptr<Counters> m_counters;
    PictureCache m_pictures;
    QHash<QString, Shown> m_shown; // by work
    // Works whose decode is queued or under way.
    QHash<QString, PictureJob> m_pending;
    PictureCandidates m_candidates;
    PictureQueue m_queue; // last: destroyed first, it waits for the jobs that use the rest
};

} // namespace gallerio
