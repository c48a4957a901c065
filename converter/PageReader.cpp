// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PageReader.h"

#include "platform/FileError.h"
#include "platform/PosixIo.h"
#include "platform/UniqueFd.h"

#include <QFile>
#include <cerrno>
#include <limits>

namespace recodio
{

namespace
{

using platform::posix_io::errnoText;
using platform::posix_io::nativePath;

// One read of the whole file; the stamp before it, and whether it held still.
PageReader::Page readOnce(const QString& path)
{
    const platform::UniqueFd fd = platform::posix_io::openForReading(path);
    if (!fd.isOpen()) {
        throw platform::FileError(
            QStringLiteral("ファイル %1 を開けません。%2").arg(nativePath(path), errnoText(errno)));
    }
    const std::optional<platform::posix_io::EntryStat> before =
        platform::posix_io::statOf(fd.get());
    if (!before || !before->stamp.regular)
        throw platform::FileError(
            QStringLiteral("ファイル %1 を開けません。").arg(nativePath(path)));
    PageReader::Page page;
    page.stamp = before->stamp;
    // One byte more than the size, to see a page that grew while it was read.
    page.bytes.resize(qsizetype(page.stamp.size) + 1);
    const qint64 got =
        platform::posix_io::readToEnd(fd.get(), page.bytes, std::numeric_limits<qint64>::max());
    if (got < 0) {
        throw platform::FileError(
            QStringLiteral("ファイル %1 を読めません。%2").arg(nativePath(path), errnoText(errno)));
    }
    const std::optional<platform::posix_io::EntryStat> after = platform::posix_io::statOf(fd.get());
    page.steady = after && after->stamp == page.stamp && got == page.stamp.size &&
                  platform::stampOf(path) == page.stamp;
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
