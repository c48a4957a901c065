// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileLock.h"
#include "platform/UniqueFd.h"

#include "platform/PosixIo.h"
#include "platform/WriterMark.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

constexpr char kOwner[] = "/owner";
constexpr char kLockPrefix[] = ".gallerio-lock~";
constexpr char kStalePrefix[] = ".gallerio-stale~";

QByteArray readSmall(const QByteArray& path)
{
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isOpen())
        return {};
    char buffer[256];
    const ssize_t n = posix_io::readSome(fd.get(), buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

// The lock's last change as the file server tells it: its owner file, or the lock itself while
// the owner has not written one yet (or it is a lock file of an older run). false when gone.
bool lastChange(const QByteArray& lock, time_t* when)
{
    struct stat st {
    };
    if (::lstat((lock + kOwner).constData(), &st) == 0 || ::lstat(lock.constData(), &st) == 0) {
        *when = st.st_mtime;
        return true;
    }
    return false;
}

// Removes a lock found stale: first renamed to a name of its own, so that of two machines that
// both found it stale only one removes it, and none removes the lock the other made after.
bool takeOver(const QByteArray& lock, const QByteArray& token)
{
    const qsizetype slash = lock.lastIndexOf('/');
    const QByteArray aside = lock.left(slash + 1) + ".gallerio-stale~" + token.toHex().right(24);
    if (::rename(lock.constData(), aside.constData()) != 0)
        return false;
    ::unlink((aside + kOwner).constData());
    if (::rmdir(aside.constData()) != 0)
        ::unlink(aside.constData()); // a lock file of an older run
    return true;
}

} // namespace

QByteArray FileLock::lockName(const QByteArray& fileName, const QByteArray& version)
{
    return kLockPrefix + fileName + '~' +
           QCryptographicHash::hash(version, QCryptographicHash::Sha256).toHex().left(16);
}

bool FileLock::isLockName(const QByteArray& name)
{
    return name.startsWith(kLockPrefix) || name.startsWith(kStalePrefix);
}

FileLock::FileLock(const QString& path, const QByteArray& version,
                   const std::function<bool()>& moved, int waitMs)
{
    const QByteArray local = QFile::encodeName(QDir::fromNativeSeparators(path));
    const qsizetype slash = local.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : local.left(slash);
    const QByteArray lock = local.left(slash + 1) + lockName(local.mid(slash + 1), version);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    const QByteArray token = writer_mark::thisMachine() + ' ' + QByteArray(host) + ' ' +
                             QByteArray::number(qint64(::getpid())) + ' ' +
                             QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                             '\n';
    QElapsedTimer waited;
    waited.start();
    std::optional<writer_mark::ServerClock> clock;
    for (int round = 0;; ++round) {
        if (::mkdir(lock.constData(), 0777) == 0) {
            const QByteArray owner = lock + kOwner;
            UniqueFd fd(::open(owner.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666));
            const bool written = fd.isOpen() && posix_io::writeAll(fd.get(), token);
            const bool closed = fd.isOpen() && fd.close() == 0;
            if (written && closed && readSmall(owner) == token) {
                m_lock = lock;
                m_token = token;
                return;
            }
            ::unlink(owner.constData());
            ::rmdir(lock.constData());
            return;
        }
        // sshfs answers EPERM where the lock is there already: what is there decides.
        const int code = errno;
        struct stat st {
        };
        if (::lstat(lock.constData(), &st) != 0) {
            // Let go or taken over meanwhile; any other failure means no lock can be made here.
            if ((code == EEXIST || code == EPERM) && waited.elapsed() < waitMs)
                continue;
            return;
        }
        time_t changed = 0;
        if (lastChange(lock, &changed)) {
            if (!clock)
                clock = writer_mark::ServerClock(folder);
            // A client that still shows a lock the server no longer has fails the rename.
            if (clock->now() - changed > kStaleSeconds && takeOver(lock, token))
                continue;
        }
        if (moved && moved()) {
            m_moved = true;
            return;
        }
        if (waited.elapsed() >= waitMs)
            return;
        // Short at first: the other save takes a few milliseconds. Not shorter, as each look
        // holds the file open on the server for a moment, where it cannot be replaced.
        ::usleep(round < 20 ? 3000 : 20000);
    }
}

bool FileLock::stillHeld() const
{
    return held() && readSmall(m_lock + kOwner) == m_token;
}

FileLock::~FileLock()
{
    if (!stillHeld())
        return;
    // A file server keeps a file or folder that another machine is looking at that moment.
    const QByteArray owner = m_lock + kOwner;
    for (int attempt = 0; attempt < 40; ++attempt) {
        if ((::unlink(owner.constData()) == 0 || errno == ENOENT) &&
            (::rmdir(m_lock.constData()) == 0 || errno == ENOENT))
            return;
        ::usleep(attempt < 10 ? 2000 : 20000);
    }
}

} // namespace platform
