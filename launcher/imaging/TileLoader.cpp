// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/TileLoader.h"

#include "launcher/imaging/PictureVetting.h"
#include "launcher/imaging/PreviewLoader.h"
#include "launcher/imaging/ThumbnailStore.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace gallerio
{

struct TileLoader::Shared {
    struct Job {
        QString owner;
        QStringList candidates;
        std::shared_ptr<std::atomic_bool> cancelled;
    };

    Shared(const platform::FileReadView& view, const ThumbnailStore* store, int edge)
        : view(view), store(store), edge(edge)
    {
    }

    const platform::FileReadView& view;
    const ThumbnailStore* store;
    const int edge;

    QMutex mutex;
    std::deque<Job> queue; // most wanted first
    // Decoded tiles waiting for the owner's thread. They cross here, under the mutex, and not in
    // a queued call's captures: a posted functor crosses inside Qt, where the thread checker
    // cannot see the hand-off.
    std::vector<std::pair<Job, QImage>> done;
    int runners = 0; // workers taking jobs from the queue
    // Works whose picture is being decoded, the thumbnail store having no current tile of it.
    QSet<QString> decoding;
    // Woken whenever a tile is done or a decode begins. Not a QWaitCondition: the thread checker
    // cannot see it let go of the mutex inside Qt, and reports the workers' next lock as taken
    // twice.
    std::condition_variable_any progressed;

    std::atomic_int decodes{0};
    std::atomic_int stored{0};
    std::atomic_int declined{0};
    std::atomic_int abandoned{0};
};

namespace
{

QImage fitted(const QImage& image, int edge)
{
    if (image.width() <= edge && image.height() <= edge)
        return image;
    return image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The tile of one work: its first candidate with a current thumbnail or a picture that passes
// the vetting and decodes. nullopt when the job was abandoned; a null image when no candidate
// gives a picture.
std::optional<QImage> makeTile(TileLoader::Shared& shared, const TileLoader::Shared::Job& job)
{
    const std::atomic_bool& cancelled = *job.cancelled;
    const ThumbnailStore* store = shared.store;
    // Decoded at the store's size, so that what is stored serves every edge up to it.
    const int decodeEdge = store ? store->size() : shared.edge;
    return firstPicture(job.candidates, [&](const QString& path) -> std::optional<QImage> {
        if (cancelled.load())
            return std::nullopt;
        const std::optional<platform::FileStamp> stamp = shared.view.stamp(path);
        if (!stamp || !stamp->regular)
            return QImage();
        if (store) {
            const ThumbnailStore::Found found = store->find(path, stamp->mtimeSec);
            if (found.kind == ThumbnailStore::Found::Kind::Thumbnail) {
                ++shared.stored;
                return fitted(found.image, shared.edge);
            }
            if (found.kind == ThumbnailStore::Found::Kind::Failure)
                return QImage();
        }
        {
            const QMutexLocker lock(&shared.mutex);
            shared.decoding.insert(job.owner);
        }
        shared.progressed.notify_all();
        const std::unique_ptr<platform::FileReadView::Reader> file = shared.view.open(path);
        if (!file)
            return QImage();
        if (!fitForDecoder(*file, path)) {
            ++shared.declined;
            if (store)
                store->storeFailure(path, stamp->mtimeSec);
            return QImage();
        }
        QByteArray data;
        const std::optional<platform::FileStamp> read = readWhole(*file, data, &cancelled);
        if (!read) {
            if (cancelled.load())
                return std::nullopt;
            return QImage(); // changed while read: the next wish reads it again
        }
        QImage image;
        try {
            image = decodeTile(data, path, decodeEdge, &cancelled);
        } catch (const platform::FileError&) {
            // an abandoned decode throws too, and says nothing about the file
            if (cancelled.load())
                return std::nullopt;
        }
        ++shared.decodes;
        if (image.isNull()) {
            if (store)
                store->storeFailure(path, read->mtimeSec);
            return QImage();
        }
        if (store)
            store->store(path, read->mtimeSec, read->size, image);
        return fitted(image, shared.edge);
    });
}

class TileRunner : public QRunnable
{
public:
    TileRunner(std::shared_ptr<TileLoader::Shared> shared,
               std::function<void(TileLoader::Shared::Job, QImage)> done)
        : m_shared(std::move(shared)), m_done(std::move(done))
    {
    }

    void run() override
    {
        // Not below the window's thread's priority, as the preview's one worker is: at a lower
        // one, whatever else the computer runs (a compile, a running work) starves the
        // tiles, and the window's thread, asleep most of the time, is woken first anyway.
        while (true) {
            TileLoader::Shared::Job job;
            {
                const QMutexLocker lock(&m_shared->mutex);
                if (m_shared->queue.empty()) {
                    --m_shared->runners;
                    return;
                }
                job = std::move(m_shared->queue.front());
                m_shared->queue.pop_front();
            }
            const std::optional<QImage> tile = makeTile(*m_shared, job);
            if (!tile)
                ++m_shared->abandoned;
            m_done(std::move(job), tile.value_or(QImage()));
        }
    }

private:
    std::shared_ptr<TileLoader::Shared> m_shared;
    std::function<void(TileLoader::Shared::Job, QImage)> m_done;
};

} // namespace

TileLoader::TileLoader(const platform::FileSystem& fs, const ThumbnailStore* store, int edge,
                       int capacity, int threads, QObject* parent)
    : TileSource(parent), m_fs(fs), m_edge(edge), m_capacity(std::max(1, capacity)),
      m_shared(std::make_shared<Shared>(fs.readView(), store, edge))
{
    m_pool.setMaxThreadCount(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()));
    // The workers are made when the view first asks and then kept waiting: made here, beside the
    // window's start, they delayed its first paint by up to 20 ms on two cores, also where the
    // list is shown and no tile is wanted.
    m_pool.setExpiryTimeout(-1);
}

TileLoader::~TileLoader()
{
    {
        const QMutexLocker lock(&m_shared->mutex);
        m_shared->queue.clear();
    }
    for (const auto& flag : std::as_const(m_pending))
        *flag = true;
    // The decodes under way give up at their next row or chunk; the wait is that short.
    m_pool.waitForDone();
}

QImage TileLoader::tile(const QString& ownerPath) const
{
    const auto it = m_tiles.constFind(ownerPath);
    return it == m_tiles.constEnd() ? QImage() : it->image;
}

QStringList TileLoader::candidatesOf(const QString& ownerPath)
{
    // Which candidates exist is looked up once while the folder's entries stay the same.
    const QString folder = QFileInfo(ownerPath).path();
    if (!m_folderStamps.contains(folder)) {
        const std::optional<platform::FileStamp> st = m_fs.readView().stamp(folder);
        m_folderStamps.insert(folder, st ? st->key(folder) : QString());
        QHash<QString, QString> pictures;
        try {
            platform::FileSystem::ListOptions options;
            options.hidden = true;
            const QStringList names = m_fs.listFiles(
                folder, {QStringLiteral(".bmp"), QStringLiteral(".jpg"), QStringLiteral(".jpeg")},
                options);
            for (const QString& name : names)
                pictures.insert(name.toCaseFolded(), name);
            // An exact spelling wins over another that folds the same, as the file system's
            // lookup finds it first.
            for (const QString& name : names)
                pictures.insert(name, name);
        } catch (const platform::FileError&) {
            // an unreadable folder shows placeholders, as the preview shows none
        }
        m_folderPictures.insert(folder, pictures);
    }
    auto known = m_candidates.find(ownerPath);
    if (known == m_candidates.end()) {
        if (m_candidates.size() > 4 * m_capacity)
            m_candidates.clear();
        const QHash<QString, QString>& pictures = m_folderPictures[folder];
        const QString prefix = folder + '/';
        known = m_candidates.insert(ownerPath, previewCandidates(ownerPath, [&](const QString& p) {
                                        const QString name = QFileInfo(p).fileName();
                                        QString real = pictures.value(name);
                                        if (real.isEmpty())
                                            real = pictures.value(name.toCaseFolded());
                                        return real.isEmpty() ? real : prefix + real;
                                    }));
    }
    return *known;
}

void TileLoader::want(const QStringList& ownerPaths)
{
    // A folder whose entries changed since the last wish may have new or lost pictures.
    for (auto it = m_folderStamps.begin(); it != m_folderStamps.end();) {
        const std::optional<platform::FileStamp> st = m_fs.readView().stamp(it.key());
        if ((st ? st->key(it.key()) : QString()) != it.value()) {
            const QString prefix = it.key() + '/';
            m_candidates.removeIf(
                [&](const auto& entry) { return entry.key().startsWith(prefix); });
            m_folderPictures.remove(it.key());
            it = m_folderStamps.erase(it);
        } else {
            ++it;
        }
    }

    std::deque<Shared::Job> waiting;
    {
        const QMutexLocker lock(&m_shared->mutex);
        waiting.swap(m_shared->queue);
    }
    QHash<QString, Shared::Job> queued;
    for (const Shared::Job& job : waiting)
        queued.insert(job.owner, job);

    std::deque<Shared::Job> next;
    QSet<QString> wanted;
    QStringList none;
    for (const QString& owner : ownerPaths) {
        if (wanted.contains(owner))
            continue;
        wanted.insert(owner);
        if (auto kept = m_tiles.find(owner); kept != m_tiles.end()) {
            kept->used = ++m_tick;
            if (!kept->stale)
                continue;
        }
        if (auto job = queued.find(owner); job != queued.end()) {
            next.push_back(std::move(*job));
            queued.erase(job);
            continue;
        }
        if (const auto running = m_pending.constFind(owner);
            running != m_pending.cend() && !running.value()->load())
            continue; // under way
        const QStringList candidates = candidatesOf(owner);
        if (candidates.isEmpty()) {
            keep(owner, QImage());
            none << owner;
            continue;
        }
        auto flag = std::make_shared<std::atomic_bool>(false);
        m_pending.insert(owner, flag);
        next.push_back(Shared::Job{owner, candidates, flag});
    }
    // What is no longer wanted: never started, or abandoned where it is.
    for (auto it = queued.cbegin(); it != queued.cend(); ++it)
        m_pending.remove(it.key());
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
        if (!wanted.contains(it.key()))
            *it.value() = true;
    }

    {
        const QMutexLocker lock(&m_shared->mutex);
        m_shared->queue = std::move(next);
        const int room = m_pool.maxThreadCount() - m_shared->runners;
        const int starts = std::min<int>(room, int(m_shared->queue.size()));
        for (int i = 0; i < starts; ++i) {
            ++m_shared->runners;
            // The destructor waits for the runners, so this outlives them; a result still queued
            // when it is destroyed is dropped with it.
            m_pool.start(new TileRunner(m_shared, [this](Shared::Job job, QImage image) {
                bool first = false;
                {
                    const QMutexLocker results(&m_shared->mutex);
                    first = m_shared->done.empty();
                    m_shared->decoding.remove(job.owner);
                    m_shared->done.emplace_back(std::move(job), std::move(image));
                }
                m_shared->progressed.notify_all();
                // One call takes in every tile that came before it runs: the window then
                // repaints once for them all, not once a tile.
                if (first)
                    QMetaObject::invokeMethod(this, "takeDone", Qt::QueuedConnection);
            }));
        }
    }
    for (const QString& owner : std::as_const(none))
        emit tileChanged(owner);
}

void TileLoader::takeDone()
{
    std::vector<std::pair<Shared::Job, QImage>> done;
    {
        const QMutexLocker lock(&m_shared->mutex);
        done.swap(m_shared->done);
    }
    for (const auto& [job, image] : done)
        taken(job.owner, job.cancelled, image);
}

void TileLoader::taken(const QString& ownerPath, const std::shared_ptr<std::atomic_bool>& job,
                       const QImage& image)
{
    const auto pending = m_pending.find(ownerPath);
    // A job forgotten, cleared or replaced since it started: its result may be of an old picture.
    if (pending == m_pending.end() || pending.value() != job)
        return;
    m_pending.erase(pending);
    if (job->load())
        return; // abandoned: wanted again, it is decoded again
    keep(ownerPath, image);
    emit tileChanged(ownerPath);
}

void TileLoader::keep(const QString& ownerPath, const QImage& image)
{
    m_tiles.insert(ownerPath, Entry{image, ++m_tick, false});
    if (m_tiles.size() <= m_capacity)
        return;
    // Dropping an eighth at a time keeps the search for the oldest off most insertions.
    QList<quint64> ticks;
    ticks.reserve(m_tiles.size());
    for (const Entry& e : std::as_const(m_tiles))
        ticks << e.used;
    const qsizetype drop = std::max<qsizetype>(1, m_tiles.size() - m_capacity + m_capacity / 8);
    std::nth_element(ticks.begin(), ticks.begin() + (drop - 1), ticks.end());
    const quint64 limit = ticks[drop - 1];
    m_tiles.removeIf([&](const auto& entry) { return entry.value().used <= limit; });
}

void TileLoader::forget(const QString& ownerPath)
{
    // The old tile stays on screen until the new one is ready: no placeholder flashes between.
    if (auto kept = m_tiles.find(ownerPath); kept != m_tiles.end())
        kept->stale = true;
    if (const auto flag = m_pending.take(ownerPath))
        *flag = true;
    m_candidates.remove(ownerPath);
    {
        const QMutexLocker lock(&m_shared->mutex);
        std::erase_if(m_shared->queue,
                      [&](const Shared::Job& job) { return job.owner == ownerPath; });
    }
}

void TileLoader::clear()
{
    {
        const QMutexLocker lock(&m_shared->mutex);
        m_shared->queue.clear();
    }
    for (const auto& flag : std::as_const(m_pending))
        *flag = true;
    m_pending.clear();
    m_tiles.clear();
    m_candidates.clear();
    m_folderStamps.clear();
    m_folderPictures.clear();
}

void TileLoader::settle(const QStringList& ownerPaths, int msecs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msecs);
    {
        std::unique_lock<QMutex> lock(m_shared->mutex);
        while (true) {
            QSet<QString> done;
            for (const auto& [job, image] : m_shared->done)
                done.insert(job.owner);
            bool waiting = false;
            bool decoding = false;
            for (const QString& owner : ownerPaths) {
                if (!m_pending.contains(owner) || done.contains(owner))
                    continue;
                if (m_shared->decoding.contains(owner)) {
                    decoding = true;
                    break;
                }
                waiting = true;
            }
            // A decode takes long enough to be shown when it comes, as at a first start.
            if (decoding || !waiting ||
                m_shared->progressed.wait_until(lock, deadline) == std::cv_status::timeout)
                break;
        }
    }
    takeDone();
}

TileLoader::Stats TileLoader::stats() const
{
    return Stats{m_shared->decodes.load(), m_shared->stored.load(), m_shared->declined.load(),
                 m_shared->abandoned.load()};
}

bool TileLoader::waitForIdle(int msecs)
{
    const QDeadlineTimer deadline(msecs);
    while (!deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(this);
        if (m_pending.isEmpty())
            return true;
        QThread::msleep(1);
    }
    return false;
}

} // namespace gallerio
