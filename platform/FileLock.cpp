#include "platform/FileLock.h"

#include "platform/PosixIo.h"
#include "platform/WriterMark.h"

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

QByteArray readSmall(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    char buffer[256];
    const ssize_t n = posix_io::readSome(fd, buffer, sizeof buffer);
    ::close(fd);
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
void takeOver(const QByteArray& lock, const QByteArray& token)
{
    const qsizetype slash = lock.lastIndexOf('/');
    const QByteArray aside = lock.left(slash + 1) + ".gallerio-stale~" + token.toHex().right(24);
    if (::rename(lock.constData(), aside.constData()) != 0)
        return;
    ::unlink((aside + kOwner).constData());
    if (::rmdir(aside.constData()) != 0)
        ::unlink(aside.constData()); // a lock file of an older run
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
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? "/" : local.left(slash);
    const QByteArray lock = local.left(slash + 1) + lockName(local.mid(slash + 1));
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
            const int fd =
                ::open(owner.constData(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
            const bool written = fd >= 0 && posix_io::writeAll(fd, token);
            const bool closed = fd >= 0 && ::close(fd) == 0;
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
            if (clock->now() - changed > kStaleSeconds) {
                takeOver(lock, token);
                continue;
            }
        }
        if (waited.elapsed() >= waitMs)
            return;
        // Short at first: the other save takes a few milliseconds.
        ::usleep(round < 20 ? 1000 : 10000);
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
    ::unlink((m_lock + kOwner).constData());
    ::rmdir(m_lock.constData());
}

} // namespace platform
