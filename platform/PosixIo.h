// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileStamp.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <ctime>
#include <functional>
#include <limits>
#include <optional>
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

// Opening. Each gives a descriptor that is not open (errno set) when it cannot.
// A folder, for the calls below that work inside it; followLast false: not through a link.
UniqueFd openFolder(const QByteArray& local, bool followLast = true);
inline UniqueFd openFolder(const QString& path, bool followLast = true);
// A folder inside the open folder dirFd, never through a link.
UniqueFd openFolderAt(int dirFd, const QByteArray& name);
// A file for reading that never blocks on a pipe or device and never becomes the terminal.
UniqueFd openForReading(const QString& path);
// The same inside the open folder dirFd, never through a link.
UniqueFd openForReadingAt(int dirFd, const QByteArray& name);
// A new file in the open folder dirFd, open for reading and writing; fails when the name exists.
UniqueFd createAt(int dirFd, const QByteArray& name, int mode);

// What a look at an entry finds.
struct EntryStat {
    FileStamp stamp;
    unsigned permissions = 0; // the permission bits (07777)
    qint64 links = 0;
    unsigned owner = 0;
    unsigned group = 0;
    bool link = false; // a symbolic link (when not followed)
    // The read-only attribute is off: the owner may write. Asked of the bits, not of access(),
    // as root may write anything.
    bool ownerWritable() const;
};
std::optional<EntryStat> statOf(int fd);
std::optional<EntryStat> statOf(const QString& path, bool followLinks = true);
std::optional<EntryStat> statAt(int dirFd, const QByteArray& name, bool followLinks = false);

// The names of the open folder dirFd in the order it gives them, "." and ".." left out; each
// returns true to go on. The folder's own descriptor stays open and unmoved. False when the
// folder cannot be read.
struct FolderEntry {
    enum class Kind { File, Folder, Link, Other, Unknown };
    const char* name;
    size_t length;
    Kind kind; // as the folder tells it, never following a link; Unknown where it does not
    int dirFd; // the folder, open during the call
};
bool forEachEntry(int dirFd, const std::function<bool(const FolderEntry&)>& each);
// The same for a folder by its path, opened once for the listing (errno set when it cannot be).
bool forEachEntry(const QByteArray& folder, const std::function<bool(const FolderEntry&)>& each);

// Inside the open folder dirFd. 0, or -1 with errno set, as the calls they stand for.
int removeAt(int dirFd, const QByteArray& name, bool folder = false);
int renameAt(int dirFd, const char* from, const char* to);
// Whether the user may write name of dirFd (not followed), as the system tells it.
bool mayWriteAt(int dirFd, const QByteArray& name);

// The descriptor's bytes to the disk; false with errno set.
bool syncFile(int fd);
// Every file of the file system that holds fd to the disk, in one call.
void syncFileSystem(int fd);
// The new file's permission bits, and owner where this process may give a file away (root).
bool setPermissions(int fd, unsigned permissions);
bool setOwnerWhereAllowed(int fd, unsigned owner, unsigned group);

// The bytes of name in the open folder dirFd, never through a link, its size asked of the file
// system itself (a FUSE client keeps the size it knew for a while and reads no further).
// nullopt when it cannot be read.
std::optional<QByteArray> contentAt(int dirFd, const QByteArray& name);

// One folder level: 0, or the errno of the failure.
int makeFolder(const QString& path, unsigned mode);

// This process, as marks of our temporaries name it.
pid_t thisProcess();
// Whether the standard error stream is a terminal (progress lines go there only then).
bool errorOutputIsTerminal();

// Nanoseconds since the epoch.
inline qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

inline UniqueFd openFolder(const QString& path, bool followLast)
{
    return openFolder(QFile::encodeName(path), followLast);
}

} // namespace platform::posix_io
