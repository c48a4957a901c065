#include "converter/PageSaver.h"

#include "platform/FileError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recodio
{

namespace
{

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// In place, for the pages a rename would hurt. The new content is whole in memory already, so
// the page is short of it only for the time of one write.
void writeInPlace(const QString& page, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(page).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw platform::FileError(
            QStringLiteral("ファイル %1 を作成できません。%2").arg(native(page), errnoText(errno)));
    }
    const bool ok =
        writeAll(fd, bytes) && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fdatasync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) {
        throw platform::FileError(
            QStringLiteral("ファイル %1 に書き込めません。%2").arg(native(page), errnoText(error)));
    }
}

const QByteArray kMark = ".recodio-";

// This machine, so that a run on another one sharing the folder is never judged ended here.
QByteArray machine()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return "unknown";
    QByteArray name(host);
    name.replace('-', '_');
    name.replace('/', '_');
    return name.isEmpty() ? QByteArray("unknown") : name;
}

// ".recodio-" then the process and the machine, then mkostemp's letters.
QByteArray temporaryMark()
{
    return kMark + QByteArray::number(qint64(::getpid())) + '-' + machine() + "-XXXXXX";
}

// A marked temporary is left over once its run has ended: a process of this machine that is
// gone, or, when the run cannot be told (another machine, an older name), a day old.
bool leftOver(const char* name, const struct stat& st)
{
    const QByteArray n(name);
    if (!n.startsWith('.'))
        return false;
    const qsizetype at = n.lastIndexOf(kMark);
    if (at <= 1 || !S_ISREG(st.st_mode))
        return false;
    const QList<QByteArray> parts = n.mid(at + kMark.size()).split('-');
    if (parts.size() == 3 && parts[1] == machine()) {
        bool ok = false;
        const qint64 pid = parts[0].toLongLong(&ok);
        return ok && pid > 0 && pid != ::getpid() && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
    }
    return ::time(nullptr) - st.st_mtim.tv_sec > 24 * 60 * 60;
}

} // namespace

int PageSaver::removeLeftovers(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(),
                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            leftOver(entry->d_name, st) && ::unlinkat(fd, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

PageSaver::~PageSaver()
{
    discard();
}

QString PageSaver::writablePage(const QString& path, struct stat& st) const
{
    // A link is followed: the page it points to is replaced and the link stays a link.
    const QString page = QFileInfo(path).canonicalFilePath();
    if (page.isEmpty() || ::stat(QFile::encodeName(page).constData(), &st) != 0)
        throw platform::FileError(QStringLiteral("ファイル %1 がありません。").arg(native(path)));
    // By permission bits, not access(): root may write anything, but a read-only page stays
    // unwritten.
    if (!(st.st_mode & S_IWUSR))
        throw platform::FileError(
            QStringLiteral("ファイル %1 を作成できません。").arg(native(page)));
    return page;
}

QString PageSaver::writeTemporary(const QString& page, const struct stat& st,
                                  const std::function<bool(int)>& write, bool& abandoned)
{
    abandoned = false;
    const QFileInfo info(page);
    QByteArray name =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName()) +
        temporaryMark();
    const int fd = createTemporary(name);
    if (fd < 0) {
        const int error = errno;
        // The folder cannot take a new file, but the page itself may be writable.
        if ((error == EACCES || error == EPERM) &&
            ::access(QFile::encodeName(page).constData(), W_OK) == 0)
            return {};
        throw platform::FileError(
            QStringLiteral("ファイル %1 を作成できません。%2").arg(native(page), errnoText(error)));
    }
    errno = 0;
    bool ok = write(fd);
    abandoned = !ok && errno == 0;
    ok = ok && ::fchmod(fd, st.st_mode & 07777) == 0;
    // Only root can give a file away; the page keeps its owner and group then.
    if (ok && ::geteuid() == 0)
        ok = ::fchown(fd, st.st_uid, st.st_gid) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(name.constData());
        if (abandoned)
            return {};
        throw platform::FileError(
            QStringLiteral("ファイル %1 に書き込めません。%2").arg(native(page), errnoText(error)));
    }
    return QFile::decodeName(name);
}

void PageSaver::stage(const QString& path, const PageReader::Stamp& stamp, const QByteArray& bytes)
{
    struct stat st;
    const QString page = writablePage(path, st);
    // A rename would break the link between the names of the page.
    if (st.st_nlink > 1) {
        writeInPlace(page, bytes);
        return;
    }
    bool abandoned = false;
    const QString temporary = writeTemporary(
        page, st, [&](int fd) { return writeAll(fd, bytes); }, abandoned);
    if (abandoned)
        throw platform::FileError(
            QStringLiteral("ファイル %1 に書き込めません。").arg(native(page)));
    if (temporary.isEmpty()) {
        writeInPlace(page, bytes);
        return;
    }
    m_staged.append({page, temporary, stamp});
}

PageSaver::Streamed PageSaver::stageStream(const QString& path, const PageReader::Stamp& stamp,
                                           const std::function<bool(int)>& write)
{
    struct stat st;
    const QString page = writablePage(path, st);
    if (st.st_nlink > 1)
        return Streamed::Refused;
    bool abandoned = false;
    const QString temporary = writeTemporary(page, st, write, abandoned);
    if (temporary.isEmpty())
        return abandoned ? Streamed::Abandoned : Streamed::Refused;
    m_staged.append({page, temporary, stamp});
    return Streamed::Staged;
}

QList<PageSaver::Failure> PageSaver::commit()
{
    QList<Failure> failures;
    m_changed.clear();
    if (m_staged.isEmpty())
        return failures;
    // One flush per file system makes every temporary durable before any page is replaced.
    QSet<dev_t> flushed;
    QSet<QString> folders;
    for (const Staged& s : m_staged) {
        const QString folder = QFileInfo(s.page).absolutePath();
        folders.insert(folder);
        if (flushed.contains(s.stamp.device))
            continue;
        flushed.insert(s.stamp.device);
        const int fd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }
    for (const Staged& s : m_staged) {
        const QByteArray temporary = QFile::encodeName(s.temporary);
        // Another program wrote the page after it was read: its bytes win.
        if (PageReader::stampOf(s.page) != s.stamp) {
            ::unlink(temporary.constData());
            m_changed << s.page;
            continue;
        }
        if (::rename(temporary.constData(), QFile::encodeName(s.page).constData()) != 0) {
            const int error = errno;
            ::unlink(temporary.constData());
            failures.append({s.page, QStringLiteral("ファイル %1 に書き込めません。%2")
                                         .arg(native(s.page), errnoText(error))});
        }
    }
    m_staged.clear();
    for (const QString& folder : folders) {
        const int fd =
            ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return failures;
}

int PageSaver::createTemporary(QByteArray& name)
{
    return ::mkostemp(name.data(), O_CLOEXEC);
}

void PageSaver::discard()
{
    for (const Staged& s : m_staged)
        ::unlink(QFile::encodeName(s.temporary).constData());
    m_staged.clear();
}

} // namespace recodio
