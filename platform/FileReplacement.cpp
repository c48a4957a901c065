// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileReplacement.h"

#include "platform/FileError.h"
#include "platform/PosixIo.h"
#include "platform/WriterMark.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

constexpr char kMarkPrefix[] = ".gallerio~";
constexpr char kMarkSuffix[] = ".tmp";

QByteArray folderOf(const QByteArray& local)
{
    const qsizetype slash = local.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : local.left(slash);
}

// The folder's own sync makes the new name durable; some file systems refuse it, which only
// weakens durability after a power cut, never the old-or-new outcome.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

std::optional<ReplacementDigest> digestOf(int fd)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    constexpr qint64 kPiece = 1 << 20;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    qint64 at = 0;
    while (true) {
        const ssize_t n = ::pread(fd, buffer.data(), size_t(kPiece), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
        at += n;
    }
    return ReplacementDigest{at, hash.result()};
}

std::optional<QString> placeTemporary(int dirFd, const QByteArray& temporary,
                                      const QByteArray& name, const ReplacementDigest& expected,
                                      const RenameCall& rename)
{
    const auto renameOnce = [&] {
        return rename ? rename(dirFd, temporary.constData(), name.constData())
                      : ::renameat(dirFd, temporary.constData(), dirFd, name.constData());
    };
    // A file server refuses to replace a file that another machine holds open at that moment
    // (reading it, or looking at it): the rename is tried again for a short while.
    constexpr int kTries = 40;
    for (int attempt = 1; renameOnce() != 0; ++attempt) {
        const int code = errno;
        struct stat st {
        };
        const bool temporaryThere =
            ::fstatat(dirFd, temporary.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const bool targetGone =
            ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
        const bool held = code == EEXIST || code == EBUSY || code == EACCES || code == EPERM ||
                          code == ETXTBSY || code == ENOTEMPTY;
        // A client that removes the target before it renames (smbnetfs) may have failed after
        // the removal: the new bytes are all there is, so they go under the name after all.
        if (!temporaryThere || attempt >= kTries || (!held && !targetGone))
            return posix_io::errnoText(code);
        ::usleep(attempt < 10 ? 5000 : 50000);
    }
    const int fd =
        ::openat(dirFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return posix_io::errnoText(errno);
    const std::optional<ReplacementDigest> found = digestOf(fd);
    const int code = errno;
    ::close(fd);
    if (!found)
        return posix_io::errnoText(code);
    if (*found != expected)
        return QStringLiteral("書きこんだ なかみが ファイルに のこっていません。");
    return std::nullopt;
}

QByteArray FileReplacement::markedName(pid_t pid, const QByteArray& machine)
{
    return kMarkPrefix + QByteArray::number(qint64(pid)) + '~' + machine + '~' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36) + kMarkSuffix;
}

QByteArray FileReplacement::markedName(pid_t pid)
{
    return markedName(pid, writer_mark::thisMachine());
}

bool FileReplacement::isMarkedName(const QByteArray& name, pid_t* pid, QByteArray* machine)
{
    if (!name.startsWith(kMarkPrefix) || !name.endsWith(kMarkSuffix))
        return false;
    const QByteArray middle = name.mid(qsizetype(sizeof kMarkPrefix) - 1);
    const QList<QByteArray> parts =
        middle.left(middle.size() - qsizetype(sizeof kMarkSuffix) + 1).split('~');
    // pid~random (older runs) or pid~machine~random.
    if (parts.size() < 2 || parts.size() > 3 || parts.back().isEmpty())
        return false;
    if (parts.size() == 3 && !writer_mark::isMachineMark(parts[1]))
        return false;
    bool ok = false;
    const qint64 number = parts[0].toLongLong(&ok);
    if (!ok || number <= 0)
        return false;
    if (pid)
        *pid = pid_t(number);
    if (machine)
        *machine = parts.size() == 3 ? parts[1] : QByteArray();
    return true;
}

FileReplacement::FileReplacement(const QString& path, int keepMode, bool allowUnnamed,
                                 Observer observer, RenameCall rename)
    : m_path(path), m_local(QFile::encodeName(path)), m_folder(folderOf(m_local)),
      m_observer(std::move(observer)), m_rename(std::move(rename))
{
    if (allowUnnamed) {
        m_fd = ::open(m_folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // Without unnamed files (an old kernel, FAT, a network share) a marked name is used.
        if (m_fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(QStringLiteral("ファイル %1 を作成できません。%2"), errno);
    }
    for (int attempt = 0; m_fd < 0 && attempt < 100; ++attempt) {
        const QByteArray named = m_folder + '/' + markedName(::getpid());
        m_fd = ::open(named.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            m_named = named;
        else if (errno != EEXIST)
            fail(QStringLiteral("ファイル %1 を作成できません。%2"), errno);
    }
    if (m_fd < 0)
        fail(QStringLiteral("ファイル %1 を作成できません。%2"), EEXIST);
    // A replaced file keeps its permissions; a file system without them (FAT) refuses quietly.
    if (keepMode >= 0)
        ::fchmod(m_fd, mode_t(keepMode) & 07777);
    // A constructor that throws runs no destructor: the temporary file is dropped here.
    try {
        if (m_observer)
            m_observer(WriteStep::Opened);
    } catch (...) {
        discard();
        throw;
    }
}

FileReplacement::~FileReplacement()
{
    discard();
}

void FileReplacement::discard()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_named.isEmpty())
        ::unlink(m_named.constData());
    m_named.clear();
}

void FileReplacement::fail(const QString& what, int code)
{
    discard();
    throw FileError(what.arg(posix_io::nativePath(m_path), posix_io::errnoText(code)));
}

void FileReplacement::write(const char* data, qint64 size)
{
    const QString what = QStringLiteral("ファイル %1 に書き込めません。%2");
    if (!posix_io::writeAll(m_fd, data, size))
        fail(what, errno);
    m_hash.addData(QByteArrayView(data, size));
    m_size += size;
    if (m_observer)
        m_observer(WriteStep::Chunk);
}

void FileReplacement::setModificationTime(const struct timespec& time)
{
    m_mtime = time;
}

void FileReplacement::commit(const std::function<bool(const QString&)>& beforeReplace)
{
    const QString what = QStringLiteral("ファイル %1 に書き込めません。%2");
    // A full disk or a failing device may show itself only here, after every write succeeded.
    if (::fsync(m_fd) != 0)
        fail(what, errno);
    if (m_observer)
        m_observer(WriteStep::Synced);
    struct stat old {
    };
    const bool replacing = ::lstat(m_local.constData(), &old) == 0;
    if (replacing && beforeReplace && !beforeReplace(m_path)) {
        discard();
        throw FileError(QStringLiteral("ファイル %1 の まえの なかみを のこせないので、"
                                       "おきかえませんでした。")
                            .arg(QDir::toNativeSeparators(m_path)));
    }
    const ReplacementDigest expected{m_size, m_hash.result()};
    bool placed = false;
    if (m_named.isEmpty()) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        const auto linkTo = [&](const QByteArray& name) {
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                return 0;
            if (errno != ENOENT) // no /proc: the direct form, which needs more rights
                return errno;
            return ::linkat(m_fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        };
        // A new file is linked straight under its name: no moment with a second name.
        if (!replacing) {
            const int code = linkTo(m_local);
            if (code == 0)
                placed = true;
            else if (code != EEXIST)
                fail(what, code);
        }
        for (int attempt = 0; !placed && m_named.isEmpty() && attempt < 100; ++attempt) {
            const QByteArray named = m_folder + '/' + markedName(::getpid());
            const int code = linkTo(named);
            if (code == 0)
                m_named = named;
            else if (code != EEXIST)
                fail(what, code);
        }
        if (!placed && m_named.isEmpty())
            fail(what, EEXIST);
        if (!placed && m_observer)
            m_observer(WriteStep::Linked);
    }
    // Closed before the rename: an SMB client answers the rename of an open file with EBUSY,
    // after it has already removed the file it was to replace.
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0 && errno != EINTR)
        fail(what, errno);
    if (!placed) {
        const QByteArray name = m_local.mid(m_local.lastIndexOf('/') + 1);
        const QByteArray temporary = m_named.mid(m_named.lastIndexOf('/') + 1);
        const int dir = ::open(m_folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            fail(what, errno);
        const std::optional<QString> failure =
            placeTemporary(dir, temporary, name, expected, m_rename);
        ::close(dir);
        if (failure) {
            discard();
            throw FileError(what.arg(posix_io::nativePath(m_path), *failure));
        }
        m_named.clear();
    }
    if (m_mtime) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *m_mtime};
        ::utimensat(AT_FDCWD, m_local.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (m_observer)
        m_observer(WriteStep::Placed);
    syncFolder(m_folder);
}

} // namespace platform
