// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PreviewCache.h"

#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/PictureVetting.h"
#include "launcher/imaging/PreviewLoader.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <QFileInfo>

#include <optional>
#include <utility>

namespace gallerio
{

namespace
{

std::optional<QString> statKey(const platform::FileReadView& view, const QString& path)
{
    const std::optional<platform::FileStamp> st = view.stamp(path);
    if (!st || !st->regular)
        return std::nullopt;
    return st->key(path);
}

// The job's read: the same checks as FileSystem::readFile, a key taken from the file that is
// read, and a look at the cancel token between chunks.
bool readForJob(const platform::FileReadView& view, const QString& path, const CancelToken& token,
                QByteArray& data, QString& key)
{
    const std::unique_ptr<platform::FileReadView::Reader> file = view.open(path);
    if (!file)
        return false;
    const std::optional<platform::FileStamp> st = readWhole(*file, data, token.flag());
    if (!st)
        return false;
    key = st->key(path);
    return true;
}

// Decodes the candidates of several owners, each owner up to its first picture that decodes,
// and reports each decode.
void prefetchJob(PictureJob::Context& job, const platform::FileReadView& view,
                 const QList<QStringList>& owners, QSize pane)
{
    for (const QStringList& candidates : owners) {
        const std::optional<QImage> found =
            firstPicture(candidates, [&](const QString& path) -> std::optional<QImage> {
                if (job.cancelled())
                    return std::nullopt;
                QByteArray data;
                QString key;
                if (!readForJob(view, path, job.token(), data, key))
                    return QImage();
                QImage image;
                try {
                    image = decodePreview(data, path, pane, job.token().flag());
                } catch (const platform::FileError&) {
                    // kept as having no picture
                }
                if (job.cancelled())
                    return std::nullopt; // an abandoned decode says nothing about the file
                job.report(DecodedPicture{QString(), key, image, QString(), -1});
                return image;
            });
        if (!found)
            break;
    }
}

} // namespace

PreviewCache::PreviewCache(const platform::FileSystem& fs, QSize pane, qint64 budgetBytes)
    : m_fs(fs), m_pane(pane), m_pictures(budgetBytes), m_candidates(fs)
{
}

PreviewCache::~PreviewCache()
{
    cancelJob();
    // The jobs read through m_fs: each gives up at its next row or chunk, and the wait is that
    // short.
    for (const PictureJob& job : std::as_const(m_cancelled))
        job.waitForFinished();
}

void PreviewCache::cancelJob()
{
    if (!m_job.isValid())
        return;
    // Not waited for: its pictures are never taken in.
    m_job.cancel();
    m_cancelled.removeIf([](const PictureJob& job) { return job.isFinished(); });
    m_cancelled << std::exchange(m_job, PictureJob());
}

void PreviewCache::enterFolderOf(const QString& ownerPath)
{
    const QString folder = QFileInfo(ownerPath).path();
    if (folder != m_folder) {
        clear();
        m_folder = folder;
    }
}

void PreviewCache::takeIn()
{
    for (const DecodedPicture& picture : m_job.take()) {
        m_pictures.store(picture.key, picture.image);
        ++m_stats.workerDecodes;
    }
}

QImage PreviewCache::preview(const QString& ownerPath)
{
    enterFolderOf(ownerPath);
    m_shownOwner = ownerPath;
    // What the job finished and the window's thread has not yet been told of.
    takeIn();
    return firstPicture(previewCandidates(m_fs, ownerPath),
                        [&](const QString& path) -> std::optional<QImage> {
                            const std::optional<QString> key = statKey(m_fs.readView(), path);
                            if (key) {
                                if (const std::optional<QImage> kept = m_pictures.find(*key)) {
                                    ++m_stats.hits;
                                    return *kept;
                                }
                            }
                            QImage image;
                            try {
                                image = decodePreview(m_fs.readFile(path), path, m_pane);
                            } catch (const platform::FileError&) {
                                // kept as having no picture
                            }
                            ++m_stats.callerDecodes;
                            // Kept only when the file did not change while it was read.
                            if (key && statKey(m_fs.readView(), path) == key)
                                m_pictures.store(*key, image);
                            return image;
                        })
        .value_or(QImage());
}

void PreviewCache::prefetch(const QStringList& ownerPaths)
{
    QList<QStringList> owners;
    m_candidates.refresh();
    for (const QString& owner : ownerPaths) {
        enterFolderOf(owner);
        // preview() always looks afresh, so a stale list only costs a wasted neighbour.
        QStringList wanted;
        for (const QString& path : m_candidates.of(owner)) {
            const std::optional<QString> key = statKey(m_fs.readView(), path);
            if (!key)
                continue;
            if (const std::optional<QImage> kept = m_pictures.find(*key)) {
                if (!kept->isNull())
                    break; // ready
                continue;
            }
            if (!fitForDecoder(m_fs.readView(), path)) {
                ++m_stats.declined;
                continue;
            }
            wanted << path;
        }
        if (!wanted.isEmpty())
            owners << wanted;
    }
    // After the folder is entered: entering another one cancels the job.
    takeIn();
    cancelJob();
    if (owners.isEmpty())
        return;
    const platform::FileReadView& view = m_fs.readView();
    const QSize pane = m_pane;
    // Behind the tiles in the pool's queue: the pane's neighbours are only a guess.
    m_job = PictureJob::start(
        [&view, owners, pane](PictureJob::Context& job) { prefetchJob(job, view, owners, pane); },
        -1);
    const PictureJob job = m_job;
    PictureJob::whenReady(m_job, this, [this, job] {
        // A job replaced or cancelled since has nothing to say.
        if (m_job == job)
            takeIn();
    });
}

void PreviewCache::prefetchAround(int index, int count, const std::function<QString(int)>& ownerAt)
{
    if (index < 0 || index >= count)
        return;
    const int step = m_lastIndex >= 0 && index < m_lastIndex ? -1 : 1;
    m_lastIndex = index;
    QStringList owners;
    for (const int i : {index + step, index - step, index + 2 * step, index + 3 * step}) {
        if (i >= 0 && i < count)
            owners << ownerAt(i);
    }
    prefetch(owners);
    // prefetch may have entered another folder, which forgets the direction
    m_lastIndex = index;
}

void PreviewCache::clear()
{
    cancelJob();
    m_pictures.clear();
    m_candidates.clear();
    m_folder.clear();
    m_shownOwner.clear();
    m_lastIndex = -1;
}

bool PreviewCache::waitForPrefetch(int msecs)
{
    if (!m_job.waitForFinished(msecs))
        return false;
    takeIn();
    return true;
}

} // namespace gallerio
