#include "converter/PageReader.h"

#include "platform/FileError.h"
#include "platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <cerrno>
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

// One read of the whole file; the stamp before it, and whether it held still.
PageReader::Page readOnce(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    platform::UniqueFd fd(::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        throw platform::FileError(
            QStringLiteral("ファイル %1 を開けません。%2").arg(native(path), errnoText(errno)));
    }
    struct stat before;
    if (::fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode))
        throw platform::FileError(QStringLiteral("ファイル %1 を開けません。").arg(native(path)));
    PageReader::Page page;
    page.stamp = PageReader::stampOf(before);
    // One byte more than the size, to see a page that grew while it was read.
    page.bytes.resize(qsizetype(before.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        if (got == page.bytes.size())
            page.bytes.resize(page.bytes.size() * 2 + 4096);
        const ssize_t n =
            ::read(fd.get(), page.bytes.data() + got, size_t(page.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            throw platform::FileError(
                QStringLiteral("ファイル %1 を読めません。%2").arg(native(path), errnoText(errno)));
        }
        if (n == 0)
            break;
        got += n;
    }
    page.bytes.truncate(got);
    struct stat after;
    page.steady = ::fstat(fd.get(), &after) == 0 && PageReader::stampOf(after) == page.stamp &&
                  got == qsizetype(before.st_size) && PageReader::stampOf(path) == page.stamp;
    return page;
}

} // namespace

PageReader::Page PageReader::read(const QString& path)
{
    Page page = readOnce(path);
    if (!page.steady)
        page = readOnce(path);
    return page;
}

PageReader::Stamp PageReader::stampOf(const struct stat& st)
{
    Stamp s;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

PageReader::Stamp PageReader::stampOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return PageReader::stampOf(st);
}

} // namespace recodio
