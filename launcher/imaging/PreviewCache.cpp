// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PreviewCache.h"

#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/PictureVetting.h"
#include "launcher/imaging/PreviewLoader.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>

#include <atomic>
#include <optional>
#include <sys/resource.h>
#include <utility>

namespace gallerio
{

namespace
{

// A folder's entries as of now: any file added, removed or renamed in it changes this.
QString folderStamp(const platform::FileReadView& view, const QString& folder)
{
    const std::optional<platform::FileStamp> st = view.stamp(folder);
    return st ? st->key(folder) : QString();
}

std::optional<QString> statKey(const platform::FileReadView& view, const QString& path)
{
    const std::optional<platform::FileStamp> st = view.stamp(path);
    if (!st || !st->regular)
        return std::nullopt;
    return st->key(path);
}

// The worker's read: the same checks as FileSystem::readFile, a key taken from the file that is
// read, and a look at the cancel flag between chunks.
bool readForWorker(const platform::FileReadView& view, const QString& path,
                   const std::atomic_bool& cancelled, QByteArray& data, QString& key)
{
    const std::unique_ptr<platform::FileReadView::Reader> file = view.open(path);
    if (!file)
        return false;
    const std::optional<platform::FileStamp> st = readWhole(*file, data, &cancelled);
    if (!st)
        return false;
    key = st->key(path);
    return true;
}

} // namespace

struct PreviewCache::Shared {
    struct Entry {
        QImage image; // null: the file does not decode
        quint64 used = 0;
    };

    explicit Shared(int capacity) : capacity(capacity) {}

    // The decoded picture of key, marked as used; nullopt when none is kept.
    std::optional<QImage> find(const QString& key)
    {
        const QMutexLocker lock(&mutex);
        const auto it = entries.find(key);
        if (it == entries.end())
            return std::nullopt;
        it->used = ++tick;
        return it->image;
    }

    void store(const QString& key, const QImage& image, quint64 era)
    {
        const QMutexLocker lock(&mutex);
        if (era != clears) // decoded before a clear: it may belong to the folder left
            return;
        entries.insert(key, Entry{image, ++tick});
        while (entries.size() > capacity) {
            auto oldest = entries.begin();
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                if (it->used < oldest->used)
                    oldest = it;
            }
            entries.erase(oldest);
        }
    }

    quint64 era()
    {
        const QMutexLocker lock(&mutex);
        return clears;
    }

    void drop()
    {
        const QMutexLocker lock(&mutex);
        entries.clear();
        ++clears;
    }

    QMutex mutex;
    QHash<QString, Entry> entries;
    quint64 tick = 0;
    quint64 clears = 0;
    const int capacity;
    std::atomic_bool cancelled{false};
    std::atomic<quint64> queue{0}; // which prefetch is current; older ones stop between pictures
    std::atomic_int workerDecodes{0};
};

namespace
{

// Decodes the candidates of several owners, each owner up to its first picture that decodes.
class PrefetchTask : public QRunnable
{
public:
    PrefetchTask(const platform::FileReadView& view, std::shared_ptr<PreviewCache::Shared> shared,
                 QList<QStringList> owners, QSize pane, quint64 queue, quint64 era)
        : m_view(view), m_shared(std::move(shared)), m_owners(std::move(owners)), m_pane(pane),
          m_queue(queue), m_era(era)
    {
    }

    void run() override
    {
        // Below the window's thread: when the cores are busy, the pupil's key comes first.
        thread_local const bool niced = ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10) == 0;
        Q_UNUSED(niced);
        for (const QStringList& candidates : m_owners) {
            const std::optional<QImage> found =
                firstPicture(candidates, [&](const QString& path) -> std::optional<QImage> {
                    if (stale())
                        return std::nullopt;
                    QByteArray data;
                    QString key;
                    if (!readForWorker(m_view, path, m_shared->cancelled, data, key))
                        return QImage();
                    if (const std::optional<QImage> kept = m_shared->find(key))
                        return *kept;
                    QImage image;
                    try {
                        image = decodePreview(data, path, m_pane, &m_shared->cancelled);
                    } catch (const platform::FileError&) {
                        // kept as having no picture
                    }
                    if (m_shared->cancelled.load())
                        return std::nullopt; // an abandoned decode says nothing about the file
                    m_shared->store(key, image, m_era);
                    ++m_shared->workerDecodes;
                    return image;
                });
            if (!found)
                return;
        }
    }

private:
    bool stale() const { return m_shared->cancelled.load() || m_shared->queue.load() != m_queue; }

    const platform::FileReadView& m_view;
    std::shared_ptr<PreviewCache::Shared> m_shared;
    QList<QStringList> m_owners;
    QSize m_pane;
    quint64 m_queue;
    quint64 m_era;
};

} // namespace

PreviewCache::PreviewCache(const platform::FileSystem& fs, QSize pane, int capacity)
    : m_fs(fs), m_pane(pane), m_shared(std::make_shared<Shared>(capacity))
{
    // One worker: the other core stays with the window.
    m_worker.setMaxThreadCount(1);
}

PreviewCache::~PreviewCache()
{
    m_shared->cancelled = true;
    m_worker.clear();
    // The running decode gives up at its next row or chunk; the wait is that short.
    m_worker.waitForDone();
}

void PreviewCache::enterFolderOf(const QString& ownerPath)
{
    const QString folder = QFileInfo(ownerPath).path();
    if (folder != m_folder) {
        clear();
        m_folder = folder;
    }
}

QImage PreviewCache::preview(const QString& ownerPath)
{
    enterFolderOf(ownerPath);
    m_shownOwner = ownerPath;
    const quint64 era = m_shared->era();
    return firstPicture(previewCandidates(m_fs, ownerPath),
                        [&](const QString& path) -> std::optional<QImage> {
                            const std::optional<QString> key = statKey(m_fs.readView(), path);
                            if (key) {
                                if (const std::optional<QImage> kept = m_shared->find(*key)) {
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
                                m_shared->store(*key, image, era);
                            return image;
                        })
        .value_or(QImage());
}

void PreviewCache::prefetch(const QStringList& ownerPaths)
{
    QList<QStringList> owners;
    for (const QString& owner : ownerPaths) {
        enterFolderOf(owner);
        // Which candidates exist is looked up once while the folder's entries stay the same;
        // preview() always looks afresh, so a stale list only costs a wasted neighbour.
        const QString stamp = folderStamp(m_fs.readView(), m_folder);
        if (stamp != m_candidatesStamp || m_candidates.size() > 4096) {
            m_candidates.clear();
            m_candidatesStamp = stamp;
        }
        auto known = m_candidates.find(owner);
        if (known == m_candidates.end())
            known = m_candidates.insert(owner, previewCandidates(m_fs, owner));
        QStringList wanted;
        for (const QString& path : *known) {
            const std::optional<QString> key = statKey(m_fs.readView(), path);
            if (!key)
                continue;
            if (const std::optional<QImage> kept = m_shared->find(*key)) {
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
    // After the folder is entered: entering another one drops what is waiting.
    const quint64 queue = ++m_shared->queue;
    m_worker.clear();
    if (owners.isEmpty())
        return;
    m_worker.start(
        new PrefetchTask(m_fs.readView(), m_shared, owners, m_pane, queue, m_shared->era()));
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
    ++m_shared->queue;
    m_worker.clear();
    m_shared->drop();
    m_candidates.clear();
    m_folder.clear();
    m_shownOwner.clear();
    m_lastIndex = -1;
}

PreviewCache::Stats PreviewCache::stats() const
{
    Stats s = m_stats;
    s.workerDecodes = m_shared->workerDecodes.load();
    return s;
}

bool PreviewCache::waitForPrefetch(int msecs)
{
    return m_worker.waitForDone(msecs);
}

} // namespace gallerio
