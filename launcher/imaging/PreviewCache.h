// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/imaging/PictureCache.h"
#include "launcher/imaging/PictureCandidates.h"
#include "launcher/imaging/PictureJob.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// Decoded preview pictures, so that a selection costs at most one decode and the next arrow key
// finds its picture ready. Pictures are kept by file version (platform::FileStamp::key), so a
// file replaced by a new capture is decoded afresh; at most budgetBytes of them are kept, and
// they are dropped when the owners move to another folder. Neighbours are decoded by one picture
// job at a time (a new selection cancels the job before), and their pictures come back to the
// window's thread by the job's hand-back; the calling thread never waits for one: a picture still
// being decoded there is decoded by the caller itself. Files whose size, type or header would make
// a bad decode (a pipe, a device, a picture above kMaxPicturePixels) are never handed to the job.
// Destruction cancels the job and waits only for its next row or chunk.
class PreviewCache : public QObject
{
    Q_OBJECT
public:
    struct Stats {
        int callerDecodes = 0; // on the calling thread, by preview()
        int workerDecodes = 0; // finished by a job and taken in
        int hits = 0;          // of preview()
        int declined = 0;      // files refused to the job by their size, type or header
    };

    // Room for some 32 pictures of the pane.
    static constexpr qint64 kDefaultBudget = 32 * 398 * 291 * 4;

    explicit PreviewCache(const platform::FileSystem& fs, QSize pane = QSize(398, 291),
                          qint64 budgetBytes = kDefaultBudget);
    ~PreviewCache() override;
    PreviewCache(const PreviewCache&) = delete;
    PreviewCache& operator=(const PreviewCache&) = delete;

    // What loadPreview(fs, ownerPath, pane) gives, decoded only when no unchanged copy is kept.
    // ownerPath becomes the shown owner.
    QImage preview(const QString& ownerPath);

    // Decodes the pictures of ownerPaths in a job, in order; replaces (cancels) the job before.
    void prefetch(const QStringList& ownerPaths);
    // The neighbours of a selection at index of count owners (ownerAt gives one): the next in
    // the direction of travel (from the index given before), the one before, then two more ahead.
    void prefetchAround(int index, int count, const std::function<QString(int)>& ownerAt);

    // Drops every picture and cancels the job, and forgets the shown owner and the direction.
    void clear();

    // The owner whose picture preview() was last asked for; empty after clear().
    QString shownOwner() const { return m_shownOwner; }

    Stats stats() const { return m_stats; }
    qint64 keptBytes() const { return m_pictures.bytes(); }
    // Waits until the job has ended and takes in its pictures; for tests and benchmarks.
    bool waitForPrefetch(int msecs);

private:
    void enterFolderOf(const QString& ownerPath);
    // The one hand-back: the pictures the current job finished, into the cache.
    void takeIn();
    void cancelJob();

    const platform::FileSystem& m_fs;
    QSize m_pane;
    PictureCache m_pictures;
    PictureCandidates m_candidates; // of neighbours
    PictureJob m_job;
    QList<PictureJob> m_cancelled; // until they end
    QString m_folder;
    QString m_shownOwner;
    int m_lastIndex = -1;
    Stats m_stats;
};

} // namespace gallerio
