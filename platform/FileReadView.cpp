// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileReadView.h"

#include "platform/PosixIo.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

// Reads through one open descriptor, which it owns: the file is closed with the reader, and a
// rename or replacement of the path does not switch it to another file.
class RealReader final : public FileReadView::Reader
{
public:
    explicit RealReader(int fd) : m_fd(fd) {}
    FileStamp stamp() const override
    {
        struct stat st {
        };
        if (::fstat(m_fd.get(), &st) != 0)
            return {};
        return stampOf(st);
    }
    bool readAt(void* buffer, std::size_t size, qint64 at) const override
    {
        return posix_io::readFullyAt(m_fd.get(), static_cast<char*>(buffer), qint64(size), at);
    }

private:
    UniqueFd m_fd;
};

// Serves bytes it shares with the view's table, under the stamp they had when opened.
class MemoryReader final : public FileReadView::Reader
{
public:
    MemoryReader(std::shared_ptr<const QByteArray> bytes, FileStamp stamp)
        : m_bytes(std::move(bytes)), m_stamp(stamp)
    {
    }
    FileStamp stamp() const override { return m_stamp; }
    bool readAt(void* buffer, std::size_t size, qint64 at) const override
    {
        // All or nothing: of 10 bytes, 4 from offset 6 are given (6 + 4 = 10), while 4 from offset
        // 7 fail (11) and leave the buffer untouched.
        if (at < 0 || at + qint64(size) > m_bytes->size())
            return false;
        std::memcpy(buffer, m_bytes->constData() + at, size);
        return true;
    }

private:
    std::shared_ptr<const QByteArray> m_bytes; // the version opened, even after a put
    FileStamp m_stamp;
};

} // namespace

std::optional<FileStamp> RealFileReadView::stamp(const QString& path) const
{
    struct stat st {
    };
    // stat follows links; whatever makes it fail, the answer is nullopt.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

std::unique_ptr<FileReadView::Reader> RealFileReadView::open(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    // O_NONBLOCK: a named pipe under a picture's name must not hold the worker.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // The reader takes over the descriptor before the check, so the early return closes it too.
    // Checking the open file instead of its path leaves no gap in which another file could take
    // its place; a folder, which opens read-only without error, is turned away here.
    auto reader = std::make_unique<RealReader>(fd);
    if (!reader->stamp().regular)
        return nullptr;
    return reader;
}

void MemoryFileReadView::put(const QString& path, const QByteArray& bytes)
{
    const QMutexLocker lock(&m_mutex);
    FileStamp stamp;
    stamp.size = bytes.size();
    // The counter serves as both time and inode: the first put gets 1 and 1, the next 2 and 2,
    // even for the same path and bytes. It is not set back by remove, so a file put again differs
    // from its earlier self.
    stamp.mtimeSec = qint64(++m_version);
    stamp.inode = m_version;
    stamp.regular = true;
    m_files.insert(path, File{std::make_shared<const QByteArray>(bytes), stamp});
}

void MemoryFileReadView::remove(const QString& path)
{
    const QMutexLocker lock(&m_mutex);
    // Readers already open keep their share of the bytes and go on working.
    m_files.remove(path);
}

QStringList MemoryFileReadView::opened() const
{
    const QMutexLocker lock(&m_mutex);
    // The list is copied while the lock is held, so the caller's copy is unaffected by later
    // opens.
    return m_opened;
}

std::optional<FileStamp> MemoryFileReadView::stamp(const QString& path) const
{
    const QMutexLocker lock(&m_mutex);
    // The path must match the one given to put exactly, case included.
    const auto it = m_files.constFind(path);
    if (it == m_files.constEnd())
        return std::nullopt;
    return it->stamp;
}

std::unique_ptr<FileReadView::Reader> MemoryFileReadView::open(const QString& path) const
{
    const QMutexLocker lock(&m_mutex);
    const auto it = m_files.constFind(path);
    if (it == m_files.constEnd())
        return nullptr;
    // Only opens that succeed are recorded, in order and with repeats.
    m_opened << path;
    return std::make_unique<MemoryReader>(it->bytes, it->stamp);
}

} // namespace platform
