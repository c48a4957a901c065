// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>
#include <functional>
#include <limits>
#include <sys/types.h>

// The POSIX calls every file of ours goes through: interrupted calls are retried here and
// nowhere else, and a short transfer is told apart from an error.
namespace platform::posix_io
{

// The system's message for an errno value, in the user's language.
QString errnoText(int code);

// A path as the user reads it in a message.
QString nativePath(const QString& path);
// The same for a path in the file system's own bytes.
QString nativePath(const QByteArray& local);

// A write(2) in its place: tests put a failing one here to see a full disk.
using WriteCall = std::function<ssize_t(int fd, const char* data, size_t size)>;

// Writes all size bytes. False with errno set when it cannot; a write that takes nothing (a full
// disk on some file systems) sets ENOSPC. At most piece bytes go to one call.
bool writeAll(int fd, const char* data, qint64 size, const WriteCall& call = {},
              qint64 piece = std::numeric_limits<qint64>::max());
inline bool writeAll(int fd, const QByteArray& bytes)
{
    return writeAll(fd, bytes.constData(), bytes.size());
}

// One read(2) of at most size bytes, retried while interrupted: what read gives otherwise.
ssize_t readSome(int fd, char* to, size_t size);

// Reads exactly size bytes from offset, without moving the file's position. False with errno
// set when it cannot; a file that ends first sets EIO.
bool readFullyAt(int fd, char* to, qint64 size, qint64 offset);

// Reads fd from its position to its end into data, which holds just those bytes after; data's
// size on entry is the first guess of the length. Stops after limit + 1 bytes, so that a result
// above limit says the file holds more. -1 with errno set on an error.
qint64 readToEnd(int fd, QByteArray& data, qint64 limit);

// Nanoseconds since the epoch.
inline qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace platform::posix_io
