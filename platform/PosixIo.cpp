// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PosixIo.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::posix_io
{

// Wraps the system's file calls so that callers get a whole transfer, an owned descriptor or a
// plain failure. The transfer functions loop over short and interrupted calls, the opening ones
// hand out a UniqueFd, and the stat ones all fill their result through entryOf. Functions taking a
// dirFd look names up in that open folder, so they stay in it even when its path is renamed
// meanwhile. No state is kept between calls; where a failure is told through errno, the caller
// must read it before calling anything else.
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

// Goes on after whatever part was taken: 10 bytes with a piece of 4 go as 4, 4 and 2, and if the
// first call takes only 3, the next starts at byte 3. A size of 0 succeeds without a call. piece
// must be above 0.
bool writeAll(int fd, const char* data, qint64 size, const WriteCall& call, qint64 piece)
{
    while (size > 0) {
        const size_t n = size_t(std::min(size, piece));
        const ssize_t done = call ? call(fd, data, n) : ::write(fd, data, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        // Without this a write that takes nothing would be repeated for ever.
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
        // Asks for all that is left each time: if 60 of 100 bytes come, the next call wants 40
        // from offset + 60.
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
    // One byte more than the limit shows that the file holds more: with a limit of 10, a file of
    // 50 bytes gives 11. The largest limit is kept as it is, since adding 1 would overflow.
    const qint64 room = limit == std::numeric_limits<qint64>::max() ? limit : limit + 1;
    if (data.size() > room)
        data.resize(qsizetype(room));
    qint64 done = 0;
    for (;;) {
        // A full buffer does not mean the end of the file, only a read of 0 does, so the buffer
        // grows even when the first guess was exact. From empty it goes to 65536 and then 196608
        // bytes, never past room.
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
    // Drops the unused rest of the buffer. After an error this is not reached, and data must not
    // be used.
    data.resize(qsizetype(done));
    return done;
}

UniqueFd openFolder(const QByteArray& local, bool followLast)
{
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW);
    // An empty path means the current folder, where open itself would fail.
    return UniqueFd(::open(local.isEmpty() ? "." : local.constData(), flags));
}

UniqueFd openFolderAt(int dirFd, const QByteArray& name)
{
    return UniqueFd(
        ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

UniqueFd openForReading(const QString& path)
{
    return UniqueFd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

UniqueFd openForReadingAt(int dirFd, const QByteArray& name)
{
    return UniqueFd(::openat(dirFd, name.constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
}

// The umask may take bits away from mode; setPermissions afterwards sets them exactly.
UniqueFd createAt(int dirFd, const QByteArray& name, int mode)
{
    return UniqueFd(::openat(dirFd, name.constData(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_t(mode)));
}

namespace
{

EntryStat entryOf(const struct stat& st)
{
    EntryStat e;
    e.stamp = stampOf(st);
    // Leaves out the file type, which st_mode also holds: 0100644 becomes 0644.
    e.permissions = unsigned(st.st_mode & 07777);
    e.links = qint64(st.st_nlink);
    e.owner = unsigned(st.st_uid);
    e.group = unsigned(st.st_gid);
    e.link = S_ISLNK(st.st_mode);
    return e;
}

} // namespace

bool EntryStat::ownerWritable() const
{
    return (permissions & S_IWUSR) != 0;
}

std::optional<EntryStat> statOf(int fd)
{
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return entryOf(st);
}

std::optional<EntryStat> statOf(const QString& path, bool followLinks)
{
    struct stat st {
    };
    const QByteArray local = QFile::encodeName(path);
    if ((followLinks ? ::stat(local.constData(), &st) : ::lstat(local.constData(), &st)) != 0)
        return std::nullopt;
    return entryOf(st);
}

std::optional<EntryStat> statAt(int dirFd, const QByteArray& name, bool followLinks)
{
    struct stat st {
    };
    if (::fstatat(dirFd, name.constData(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return entryOf(st);
}

namespace
{

// Reads the entries of the listing dir, then closes it (and the descriptor it was made from).
bool listAndClose(DIR* dir, const std::function<bool(const FolderEntry&)>& each)
{
    // Belongs to dir and ends with closedir, so the callback must not close it or keep it.
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const char* n = entry->d_name;
        // Only "." and ".." themselves are skipped; names such as ".a" or "..a" are passed on.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        FolderEntry::Kind kind = FolderEntry::Kind::Unknown;
        switch (entry->d_type) {
        case DT_REG:
            kind = FolderEntry::Kind::File;
            break;
        case DT_DIR:
            kind = FolderEntry::Kind::Folder;
            break;
        case DT_LNK:
            kind = FolderEntry::Kind::Link;
            break;
        // Some file systems do not tell the type here; a caller that needs it has to ask, for
        // instance with statAt.
        case DT_UNKNOWN:
            break;
        default:
            kind = FolderEntry::Kind::Other;
            break;
        }
        // The name points into the listing's own buffer, which the next readdir may overwrite, so
        // a callback that keeps it must copy it. Stopping early still counts as success.
        if (!each({n, std::strlen(n), kind, dirFd}))
            break;
    }
    ::closedir(dir);
    return true;
}

} // namespace

bool forEachEntry(int dirFd, const std::function<bool(const FolderEntry&)>& each)
{
    // A listing of its own: fdopendir takes the descriptor it is given, and its position.
    UniqueFd own(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!own.isOpen())
        return false;
    DIR* dir = ::fdopendir(own.get());
    if (!dir)
        return false;
    // Only after fdopendir succeeded: before that, own still has to close the descriptor, and
    // without the release it would be closed twice.
    own.release(); // the listing's now
    return listAndClose(dir, each);
}

bool forEachEntry(const QByteArray& folder, const std::function<bool(const FolderEntry&)>& each)
{
    DIR* dir = ::opendir(folder.isEmpty() ? "." : folder.constData());
    return dir && listAndClose(dir, each);
}

// With folder set, only an empty folder can be removed; without it, a folder is refused.
int removeAt(int dirFd, const QByteArray& name, bool folder)
{
    return ::unlinkat(dirFd, name.constData(), folder ? AT_REMOVEDIR : 0);
}

// An existing file under the new name is replaced in one step.
int renameAt(int dirFd, const char* from, const char* to)
{
    return ::renameat(dirFd, from, dirFd, to);
}

// Asked for the real user and group of the process, not the effective ones.
bool mayWriteAt(int dirFd, const QByteArray& name)
{
    return ::faccessat(dirFd, name.constData(), W_OK, AT_SYMLINK_NOFOLLOW) == 0;
}

bool syncFile(int fd)
{
    return ::fsync(fd) == 0;
}

void syncFileSystem(int fd)
{
    ::syncfs(fd);
}

bool setPermissions(int fd, unsigned permissions)
{
    return ::fchmod(fd, mode_t(permissions & 07777)) == 0;
}

// True also when nothing was tried, as being unable to give a file away is no failure. A change of
// owner can clear the set-user-ID and set-group-ID bits, so the permissions belong after it.
bool setOwnerWhereAllowed(int fd, unsigned owner, unsigned group)
{
    // Only root can give a file away; for anyone else the file keeps its maker.
    if (::geteuid() != 0)
        return true;
    return ::fchown(fd, uid_t(owner), gid_t(group)) == 0;
}

std::optional<QByteArray> contentAt(int dirFd, const QByteArray& name)
{
    const UniqueFd fd(::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isOpen())
        return std::nullopt;
    // The answer itself is not looked at: asking with a forced sync is what refreshes the size
    // that the reads below depend on. If the call fails, the reading goes on all the same.
    struct statx fresh {
    };
    ::statx(fd.get(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE, &fresh);
    QByteArray bytes;
    if (readToEnd(fd.get(), bytes, std::numeric_limits<qint64>::max()) < 0)
        return std::nullopt;
    return bytes;
}

// An existing folder gives EEXIST, which the caller can tell from a real failure. The umask
// applies to mode.
int makeFolder(const QString& path, unsigned mode)
{
    return ::mkdir(QFile::encodeName(path).constData(), mode_t(mode)) == 0 ? 0 : errno;
}

pid_t thisProcess()
{
    return ::getpid();
}

bool errorOutputIsTerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}

} // namespace platform::posix_io
