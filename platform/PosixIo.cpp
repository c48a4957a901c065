// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PosixIo.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace platform::posix_io
{

QString errnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString nativePath(const QByteArray& local)
{
    return QDir::toNativeSeparators(QFile::decodeName(local));
}

bool writeAll(int fd, const char* data, qint64 size, const WriteCall& call, qint64 piece)
{
    while (size > 0) {
        const size_t n = size_t(std::min(size, piece));
        const ssize_t done = call ? call(fd, data, n) : ::write(fd, data, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        if (done == 0) {
            errno = ENOSPC;
            return false;
        }
        data += done;
        size -= done;
    }
    return true;
}

ssize_t readSome(int fd, char* to, size_t size)
{
    ssize_t n = 0;
    do {
        n = ::read(fd, to, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool readFullyAt(int fd, char* to, qint64 size, qint64 offset)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, to + done, size_t(size - done), off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = EIO; // shorter than it said
            return false;
        }
        done += n;
    }
    return true;
}

qint64 readToEnd(int fd, QByteArray& data, qint64 limit)
{
    const qint64 room = limit == std::numeric_limits<qint64>::max() ? limit : limit + 1;
    if (data.size() > room)
        data.resize(qsizetype(room));
    qint64 done = 0;
    for (;;) {
        if (done == data.size()) {
            if (done >= room)
                break;
            data.resize(qsizetype(std::min<qint64>(room, data.size() * 2 + 65536)));
        }
        const ssize_t n = readSome(fd, data.data() + done, size_t(data.size() - done));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    data.resize(qsizetype(done));
    return done;
}

} // namespace platform::posix_io
