// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PageReader.h"

#include "platform/FileError.h"
#include "platform/PosixIo.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace recodio
{

namespace
{

using platform::posix_io::errnoText;
using platform::posix_io::nativePath;

// One read of the whole file; the stamp before it, and whether it held still.
PageReader::Page readOnce(const QString& path)
{
    const QByteArray local = QFile::encodeName(path);
    platform::UniqueFd fd(::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        throw platform::FileError(
            QStringLiteral("ファイル %1 を開けません。%2").arg(nativePath(path), errnoText(errno)));
    }
    struct stat before;
    if (::fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode))
        throw platform::FileError(
            QStringLiteral("ファイル %1 を開けません。").arg(nativePath(path)));
    PageReader::Page page;
    page.stamp = platform::stampOf(before);
    // One byte more than the size, to see a page that grew while it was read.
    page.bytes.resize(qsizetype(before.st_size) + 1);
    const qint64 got =
        platform::posix_io::readToEnd(fd.get(), page.bytes, std::numeric_limits<qint64>::max());
    if (got < 0) {
        throw platform::FileError(
            QStringLiteral("ファイル %1 を読めません。%2").arg(nativePath(path), errnoText(errno)));
    }
    struct stat after;
    page.steady = ::fstat(fd.get(), &after) == 0 && platform::stampOf(after) == page.stamp &&
                  got == qint64(before.st_size) && platform::stampOf(path) == page.stamp;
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

} // namespace recodio
