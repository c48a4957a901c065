// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileReplacement.h"

#include "platform/FileError.h"
#include "platform/PosixIo.h"
#include "platform/TemporaryFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

QByteArray folderOf(const QByteArray& local)
{
    const qsizetype slash = local.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : local.left(slash);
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
    const UniqueFd fd = posix_io::openForReadingAt(dirFd, name);
    if (!fd.isOpen())
        return posix_io::errnoText(errno);
    const std::optional<ReplacementDigest> found = digestOf(fd.get());
    const int code = errno;
    if (!found)
        return posix_io::errnoText(code);
    if (*found != expected)
        return QStringLiteral("書きこんだ なかみが ファイルに のこっていません。");
    return std::nullopt;
}

FileReplacement::FileReplacement(const QString& path, int keepMode, bool allowUnnamed,
                                 Observer observer, RenameCall rename)
    : m_path(path), m_local(QFile::encodeName(path)),
      m_name(m_local.mid(m_local.lastIndexOf('/') + 1)), m_observer(std::move(observer)),
      m_rename(std::move(rename))
{
    m_dir = posix_io::openFolder(folderOf(m_local));
    if (!m_dir.isOpen())
        fail(QStringLiteral("ファイル %1 を作成できません。%2"), errno);
    if (allowUnnamed) {
        m_fd.reset(::openat(m_dir.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
        // Without unnamed files (an old kernel, FAT, a network share) a marked name is used.
        if (!m_fd.isOpen() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(QStringLiteral("ファイル %1 を作成できません。%2"), errno);
    }
    if (!m_fd.isOpen()) {
        m_fd = temporaries::create(m_dir.get(), m_named, 0666);
        if (!m_fd.isOpen()) {
            m_named.clear();
            fail(QStringLiteral("ファイル %1 を作成できません。%2"), errno);
        }
    }
    // A replaced file keeps its permissions; a file system without them (FAT) refuses quietly.
    if (keepMode >= 0)
        posix_io::setPermissions(m_fd.get(), unsigned(keepMode));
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
    m_fd.close();
    if (!m_named.isEmpty() && m_dir.isOpen())
        posix_io::removeAt(m_dir.get(), m_named);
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
    if (!posix_io::writeAll(m_fd.get(), data, size))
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
    if (m_durable && !posix_io::syncFile(m_fd.get()))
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
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd.get());
        const int dir = m_dir.get();
        const auto linkTo = [&](const QByteArray& name) {
            if (::linkat(AT_FDCWD, self.constData(), dir, name.constData(), AT_SYMLINK_FOLLOW) == 0)
                return 0;
            if (errno != ENOENT) // no /proc: the direct form, which needs more rights
                return errno;
            return ::linkat(m_fd.get(), "", dir, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
        };
        // A new file is linked straight under its name: no moment with a second name.
        if (!replacing) {
            const int code = linkTo(m_name);
            if (code == 0)
                placed = true;
            else if (code != EEXIST)
                fail(what, code);
        }
        for (int attempt = 0; !placed && m_named.isEmpty() && attempt < 100; ++attempt) {
            const QByteArray named = temporaries::newName();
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
    if (m_fd.close() != 0 && errno != EINTR)
        fail(what, errno);
    if (!placed) {
        const std::optional<QString> failure =
            placeTemporary(m_dir.get(), m_named, m_name, expected, m_rename);
        if (failure) {
            discard();
            throw FileError(what.arg(posix_io::nativePath(m_path), *failure));
        }
        m_named.clear();
    }
    if (m_mtime) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *m_mtime};
        ::utimensat(m_dir.get(), m_name.constData(), times, AT_SYMLINK_NOFOLLOW);
    }
    if (m_observer)
        m_observer(WriteStep::Placed);
    // The folder's own sync makes the new name durable; some file systems refuse it, which only
    // weakens durability after a power cut, never the old-or-new outcome.
    if (m_durable)
        posix_io::syncFile(m_dir.get());
}

} // namespace platform
