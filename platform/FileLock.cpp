// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileLock.h"

#include "platform/PosixIo.h"
#include "platform/WriterMark.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

// Whether the lock file's owner has ended; a file still being filled counts as live.
bool ownerEnded(const QByteArray& lock)
{
    const int fd = ::open(lock.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    char buffer[128] = {};
    const ssize_t n = posix_io::readSome(fd, buffer, sizeof buffer - 1);
    struct stat st {
    };
    const bool stated = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!stated)
        return false;
    const QList<QByteArray> parts = QByteArray(buffer, n > 0 ? n : 0).trimmed().split(' ');
    bool ok = false;
    const qint64 pid = parts.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return st.st_mtime < ::time(nullptr) - 60; // an owner that never wrote its name
    return writer_mark::isAbandoned(pid_t(pid), parts.value(1), st.st_mtime);
}

} // namespace

QByteArray FileLock::lockName(const QByteArray& fileName)
{
    return ".gallerio-lock~" + fileName;
}

FileLock::FileLock(const QString& path, int waitMs)
{
    const QByteArray local = QFile::encodeName(QDir::fromNativeSeparators(path));
    const qsizetype slash = local.lastIndexOf('/');
    const QByteArray lock = local.left(slash + 1) + lockName(local.mid(slash + 1));
    const QByteArray owner =
        QByteArray::number(qint64(::getpid())) + ' ' + writer_mark::thisMachine() + '\n';
    QElapsedTimer waited;
    waited.start();
    for (int round = 0;; ++round) {
        const int fd = ::open(lock.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const bool written = posix_io::writeAll(fd, owner);
            ::close(fd);
            if (!written) {
                ::unlink(lock.constData());
                return;
            }
            m_lock = lock;
            return;
        }
        if (errno != EEXIST || waited.elapsed() >= waitMs)
            return;
        if (ownerEnded(lock)) {
            ::unlink(lock.constData());
            continue;
        }
        // Short at first: the other save takes a few milliseconds.
        ::usleep(round < 20 ? 1000 : 10000);
    }
}

FileLock::~FileLock()
{
    if (!m_lock.isEmpty())
        ::unlink(m_lock.constData());
}

} // namespace platform
