#include "converter/PageSaver.h"

#include "platform/FileError.h"
#include "platform/InPlaceWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstdlib>
#include <cstring>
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

} // namespace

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
        ".recodio-XXXXXX";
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
        // In place, with the old bytes kept in a marked backup until the new ones are synced.
        platform::writeInPlace(page, bytes, m_inPlace);
        return;
    }
    bool abandoned = false;
    const QString temporary = writeTemporary(
        page, st, [&](int fd) { return writeAll(fd, bytes); }, abandoned);
    if (abandoned)
        throw platform::FileError(
            QStringLiteral("ファイル %1 に書き込めません。").arg(native(page)));
    if (temporary.isEmpty()) {
        platform::writeInPlace(page, bytes, m_inPlace);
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
