#include "launcher/imaging/PreviewCache.h"

#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/PictureLimits.h"
#include "launcher/imaging/PreviewLoader.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace gallerio
{

namespace
{

// One version of one file: a file replaced by a save (a new inode, new times) or rewritten in
// place (new times, perhaps a new size) gets a new key.
QString keyOf(const QString& path, const struct stat& st)
{
    return QStringLiteral("%1|%2|%3.%4|%5.%6|%7|%8")
        .arg(path)
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec))
        .arg(qint64(st.st_ctim.tv_sec))
        .arg(qint64(st.st_ctim.tv_nsec))
        .arg(quint64(st.st_dev))
        .arg(quint64(st.st_ino));
}

// A folder's entries as of now: any file added, removed or renamed in it changes this.
QString folderStamp(const QString& folder)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    return keyOf(folder, st);
}

std::optional<QString> statKey(const QString& path)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return keyOf(path, st);
}

// Opened without blocking, so that a FIFO in a picture's place never holds the reader.
int openForReading(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool readAt(int fd, void* buffer, std::size_t size, off_t at)
{
    ssize_t n = 0;
    do {
        n = ::pread(fd, buffer, size, at);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(size);
}

// Width times height from a JPEG's frame header, found by walking the marker segments.
std::optional<std::int64_t> jpegPixels(int fd, off_t size)
{
    unsigned char b[8];
    if (!readAt(fd, b, 2, 0) || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    off_t at = 2;
    for (int segment = 0; segment < 1000 && at + 4 <= size; ++segment) {
        if (!readAt(fd, b, 2, at) || b[0] != 0xFF)
            return std::nullopt;
        const unsigned marker = b[1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // no frame before the scan
            return std::nullopt;
        if (!readAt(fd, b, 2, at + 2))
            return std::nullopt;
        const int length = (b[0] << 8) | b[1];
        if (length < 2)
            return std::nullopt;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!readAt(fd, b, 5, at + 4))
                return std::nullopt;
            return std::int64_t((b[1] << 8) | b[2]) * ((b[3] << 8) | b[4]);
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<std::int64_t> bmpPixels(int fd)
{
    unsigned char b[26];
    if (!readAt(fd, b, sizeof b, 0) || b[0] != 'B' || b[1] != 'M')
        return std::nullopt;
    const auto le32 = [&](int i) {
        return std::uint32_t(b[i]) | std::uint32_t(b[i + 1]) << 8 | std::uint32_t(b[i + 2]) << 16 |
               std::uint32_t(b[i + 3]) << 24;
    };
    const std::uint32_t header = le32(14);
    if (header == 12) // OS/2 core header: 16-bit sizes
        return std::int64_t(b[18] | b[19] << 8) * (b[20] | b[21] << 8);
    if (header < 40)
        return std::nullopt;
    const std::int64_t w = static_cast<std::int32_t>(le32(18));
    const std::int64_t h = static_cast<std::int32_t>(le32(22));
    return (w < 0 ? -w : w) * (h < 0 ? -h : h);
}

// Whether the file may go to the worker: a regular file within the read limit whose header
// names a picture of at most kMaxPicturePixels. Costs an open and a few small reads.
bool fitForWorker(const QString& path)
{
    const platform::UniqueFd fd(openForReading(path));
    struct stat st {
    };
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > platform::FileSystem::kDefaultReadLimit)
        return false;
    std::optional<std::int64_t> pixels;
    switch (PictureDecoder::kindOf(path)) {
    case PictureDecoder::Kind::Jpeg:
        pixels = jpegPixels(fd.get(), st.st_size);
        break;
    case PictureDecoder::Kind::Bmp:
        pixels = bmpPixels(fd.get());
        break;
    case PictureDecoder::Kind::Other:
        break;
    }
    return pixels && *pixels > 0 && *pixels <= kMaxPicturePixels;
}

// The worker's read: the same checks as FileSystem::readFile, a key taken from the descriptor
// that is read, and a look at the cancel flag between chunks.
bool readForWorker(const QString& path, const std::atomic_bool& cancelled, QByteArray& data,
                   QString& key)
{
    const platform::UniqueFd fd(openForReading(path));
    struct stat st {
    };
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > platform::FileSystem::kDefaultReadLimit)
        return false;
    key = keyOf(path, st);
    data.resize(static_cast<qsizetype>(st.st_size));
    qsizetype done = 0;
    constexpr qsizetype kChunk = 1 << 20;
    while (done < data.size()) {
        if (cancelled.load(std::memory_order_relaxed))
            return false;
        const ssize_t n = ::read(fd.get(), data.data() + done,
                                 static_cast<std::size_t>(std::min(kChunk, data.size() - done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // an error, or the file shrank: its key is no longer this one
        done += n;
    }
    struct stat after {
    };
    return ::fstat(fd.get(), &after) == 0 && keyOf(path, after) == key;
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
    PrefetchTask(std::shared_ptr<PreviewCache::Shared> shared, QList<QStringList> owners,
                 QSize pane, quint64 queue, quint64 era)
        : m_shared(std::move(shared)), m_owners(std::move(owners)), m_pane(pane), m_queue(queue),
          m_era(era)
    {
    }

    void run() override
    {
        // Below the window's thread: when the cores are busy, the pupil's key comes first.
        thread_local const bool niced = ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10) == 0;
        Q_UNUSED(niced);
        for (const QStringList& candidates : m_owners) {
            for (const QString& path : candidates) {
                if (stale())
                    return;
                QByteArray data;
                QString key;
                if (!readForWorker(path, m_shared->cancelled, data, key))
                    continue;
                if (const std::optional<QImage> kept = m_shared->find(key)) {
                    if (!kept->isNull())
                        break;
                    continue;
                }
                QImage image;
                try {
                    image = decodePreview(data, path, m_pane, &m_shared->cancelled);
                } catch (const platform::FileError&) {
                    // a damaged candidate is kept as having no picture; the next one may show
                }
                if (m_shared->cancelled.load())
                    return; // an abandoned decode says nothing about the file
                m_shared->store(key, image, m_era);
                ++m_shared->workerDecodes;
                if (!image.isNull())
                    break;
            }
        }
    }

private:
    bool stale() const { return m_shared->cancelled.load() || m_shared->queue.load() != m_queue; }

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
    for (const QString& path : previewCandidates(m_fs, ownerPath)) {
        const std::optional<QString> key = statKey(path);
        if (key) {
            if (const std::optional<QImage> kept = m_shared->find(*key)) {
                ++m_stats.hits;
                if (!kept->isNull())
                    return *kept;
                continue;
            }
        }
        QImage image;
        try {
            image = decodePreview(m_fs.readFile(path), path, m_pane);
        } catch (const platform::FileError&) {
            // a damaged candidate is passed over; an earlier one may still show
        }
        ++m_stats.callerDecodes;
        // Kept only when the file did not change while it was read.
        if (key && statKey(path) == key)
            m_shared->store(*key, image, era);
        if (!image.isNull())
            return image;
    }
    return {};
}

void PreviewCache::prefetch(const QStringList& ownerPaths)
{
    QList<QStringList> owners;
    for (const QString& owner : ownerPaths) {
        enterFolderOf(owner);
        // Which candidates exist is looked up once while the folder's entries stay the same;
        // preview() always looks afresh, so a stale list only costs a wasted neighbour.
        const QString stamp = folderStamp(m_folder);
        if (stamp != m_candidatesStamp || m_candidates.size() > 4096) {
            m_candidates.clear();
            m_candidatesStamp = stamp;
        }
        auto known = m_candidates.find(owner);
        if (known == m_candidates.end())
            known = m_candidates.insert(owner, previewCandidates(m_fs, owner));
        QStringList wanted;
        for (const QString& path : *known) {
            const std::optional<QString> key = statKey(path);
            if (!key)
                continue;
            if (const std::optional<QImage> kept = m_shared->find(*key)) {
                if (!kept->isNull())
                    break; // ready
                continue;
            }
            if (!fitForWorker(path)) {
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
    m_worker.start(new PrefetchTask(m_shared, owners, m_pane, queue, m_shared->era()));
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
