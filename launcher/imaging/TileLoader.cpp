// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/TileLoader.h"

#include "launcher/imaging/PictureVetting.h"
#include "launcher/imaging/PreviewLoader.h"
#include "launcher/imaging/ThumbnailStore.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <optional>
#include <utility>

namespace gallerio
{

namespace
{

QImage fitted(const QImage& image, int edge)
{
    if (image.width() <= edge && image.height() <= edge)
        return image;
    return image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

struct TileRequest {
    const platform::FileReadView& view;
    const ThumbnailStore* store;
    int edge;
    TileLoader::Counters& counters;
};

// The tile of one work: its first candidate with a current thumbnail or a picture that passes
// the vetting and decodes. nullopt when the job was abandoned; a null image when no candidate
// gives a picture. key becomes the stamp key of the file the tile comes from.
std::optional<QImage> makeTile(const TileRequest& r, PictureJob::Context& job,
                               const QStringList& candidates, QString& key)
{
    // Decoded at the store's size, so that what is stored serves every edge up to it.
    const int decodeEdge = r.store ? r.store->size() : r.edge;
    return firstPicture(candidates, [&](const QString& path) -> std::optional<QImage> {
        if (job.cancelled())
            return std::nullopt;
        const std::optional<platform::FileStamp> stamp = r.view.stamp(path);
        if (!stamp || !stamp->regular)
            return QImage();
        key = stamp->key(path);
        if (r.store) {
            const ThumbnailStore::Found found = r.store->find(path, stamp->mtimeSec);
            if (found.kind == ThumbnailStore::Found::Kind::Thumbnail) {
                ++r.counters.stored;
                return fitted(found.image, r.edge);
            }
            if (found.kind == ThumbnailStore::Found::Kind::Failure)
                return QImage();
        }
        job.decoding();
        const std::unique_ptr<platform::FileReadView::Reader> file = r.view.open(path);
        if (!file)
            return QImage();
        if (!fitForDecoder(*file, path)) {
            ++r.counters.declined;
            if (r.store)
                r.store->storeFailure(path, stamp->mtimeSec);
            return QImage();
        }
        QByteArray data;
        const std::optional<platform::FileStamp> read = readWhole(*file, data, job.token().flag());
        if (!read) {
            if (job.cancelled())
                return std::nullopt;
            return QImage(); // changed while read: the next wish reads it again
        }
        key = read->key(path);
        QImage image;
        try {
            image = decodeTile(data, path, decodeEdge, job.token().flag());
        } catch (const platform::FileError&) {
            // an abandoned decode throws too, and says nothing about the file
            if (job.cancelled())
                return std::nullopt;
        }
        ++r.counters.decodes;
        if (image.isNull()) {
            if (r.store)
                r.store->storeFailure(path, read->mtimeSec);
            return QImage();
        }
        if (r.store)
            r.store->store(path, read->mtimeSec, read->size, image);
        return fitted(image, r.edge);
    });
}

} // namespace

TileLoader::TileLoader(const platform::FileSystem& fs, const ThumbnailStore* store, int edge,
                       int capacity, int threads, QObject* parent)
    : TileSource(parent), m_fs(fs), m_store(store), m_edge(edge), m_capacity(std::max(1, capacity)),
      m_counters(std::make_shared<Counters>()),
      m_pictures(qint64(m_capacity) * (PictureCache::costOf(QImage()) + 4LL * edge * edge)),
      m_candidates(fs, 4 * m_capacity),
      m_queue(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()))
{
}

TileLoader::~TileLoader()
{
    // The decodes under way give up at their next row or chunk; the queue waits that long.
    m_queue.cancelAll();
    for (const PictureJob& job : std::as_const(m_pending))
        job.cancel();
}

QImage TileLoader::tile(const QString& ownerPath) const
{
    const auto it = m_shown.constFind(ownerPath);
    if (it == m_shown.constEnd() || it->key.isEmpty())
        return QImage();
    return m_pictures.find(it->key).value_or(QImage());
}

int TileLoader::kept() const
{
    return int(std::count_if(m_shown.cbegin(), m_shown.cend(), [this](const Shown& s) {
        return s.key.isEmpty() || m_pictures.contains(s.key);
    }));
}

PictureJob TileLoader::startJob(const QString& ownerPath, const QStringList& candidates)
{
    const TileRequest request{m_fs.readView(), m_store, m_edge, *m_counters};
    // The queue waits for its jobs before the rest of this goes, so request's references hold.
    PictureJob job = m_queue.add([request, ownerPath, candidates](PictureJob::Context& context) {
        QString key;
        const std::optional<QImage> tile = makeTile(request, context, candidates, key);
        if (!tile) {
            ++request.counters.abandoned;
            return;
        }
        context.report(
            DecodedPicture{ownerPath, tile->isNull() ? QString() : key, *tile, QString(), -1});
    });
    PictureJob::whenReady(job, this, [this] { takeDone(); });
    return job;
}

void TileLoader::want(const QStringList& ownerPaths)
{
    // A folder whose entries changed since the last wish may have new or lost pictures.
    m_candidates.refresh();

    QList<PictureJob> order;
    QSet<QString> wanted;
    QStringList none;
    for (const QString& owner : ownerPaths) {
        if (wanted.contains(owner))
            continue;
        wanted.insert(owner);
        if (auto kept = m_shown.find(owner); kept != m_shown.end()) {
            const bool ready =
                kept->key.isEmpty() || m_pictures.find(kept->key).has_value(); // marks it used
            if (ready && !kept->stale)
                continue;
        }
        if (const auto pending = m_pending.constFind(owner); pending != m_pending.cend()) {
            if (!pending->isStarted())
                order << *pending;
            continue; // queued, or under way
        }
        const QStringList candidates = m_candidates.of(owner);
        if (candidates.isEmpty()) {
            m_shown.insert(owner, Shown{});
            none << owner;
            continue;
        }
        const PictureJob job = startJob(owner, candidates);
        m_pending.insert(owner, job);
        if (!job.isStarted())
            order << job;
    }
    // What is no longer wanted: never started, or abandoned where it is.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (!wanted.contains(it.key())) {
            it->cancel();
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    m_queue.reorder(order);
    // The kept works' list stays within what the tiles' bytes hold.
    if (m_shown.size() > 4 * m_capacity)
        m_shown.removeIf([this](const auto& entry) {
            return !entry.value().key.isEmpty() && !m_pictures.contains(entry.value().key);
        });
    for (const QString& owner : std::as_const(none))
        emit tileChanged(owner);
}

void TileLoader::takeDone()
{
    QStringList changed;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        const QList<DecodedPicture> results = it->take();
        for (const DecodedPicture& tile : results) {
            m_pictures.store(tile.key, tile.image);
            m_shown.insert(tile.owner, Shown{tile.key, false});
            changed << tile.owner;
        }
        if (it->isFinished())
            it = m_pending.erase(it);
        else
            ++it;
    }
    for (const QString& owner : std::as_const(changed))
        emit tileChanged(owner);
}

void TileLoader::forget(const QString& ownerPath)
{
    // The old tile stays on screen until the new one is ready: no placeholder flashes between.
    if (auto kept = m_shown.find(ownerPath); kept != m_shown.end())
        kept->stale = true;
    if (const PictureJob job = m_pending.take(ownerPath); job.isValid())
        job.cancel();
    m_candidates.forget(ownerPath);
}

void TileLoader::clear()
{
    m_queue.cancelAll();
    for (const PictureJob& job : std::as_const(m_pending))
        job.cancel();
    m_pending.clear();
    m_shown.clear();
    m_pictures.clear();
    m_candidates.clear();
}

void TileLoader::settle(const QStringList& ownerPaths, int msecs)
{
    const QDeadlineTimer deadline(msecs);
    for (const QString& owner : ownerPaths) {
        const auto pending = m_pending.constFind(owner);
        if (pending == m_pending.cend())
            continue;
        // A decode takes long enough to be shown when it comes, as at a first start.
        if (!pending->waitForDecodeOrEnd(int(deadline.remainingTime())) || !pending->isFinished())
            break;
    }
    takeDone();
}

TileLoader::Stats TileLoader::stats() const
{
    return Stats{m_counters->decodes.load(), m_counters->stored.load(), m_counters->declined.load(),
                 m_counters->abandoned.load()};
}

bool TileLoader::waitForIdle(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (!m_pending.isEmpty()) {
        const PictureJob job = *m_pending.cbegin();
        if (!job.waitForFinished(int(std::max<qint64>(0, deadline.remainingTime()))))
            return false;
        takeDone();
    }
    return true;
}

} // namespace gallerio
