// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SmallDisk.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testing_support
{

// Gives a test a tmpfs of a chosen size and fills it up to a given number of free bytes. mount()
// stores the folder in m_path only once the mount has succeeded, and fill() and the destructor
// work from that path. So fill() needs a successful mount() first, and the destructor leaves a
// folder alone that was never mounted.
SmallDisk::~SmallDisk()
{
    if (!m_path.isEmpty())
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

QString SmallDisk::mount(const QString& folder, const char* size)
{
    if (::geteuid() != 0)
        return QStringLiteral("a full file system needs a tmpfs mount, which needs root");
    QDir().mkpath(folder);
    const QByteArray options = QByteArray("size=") + size;
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0)
        return QStringLiteral("tmpfs cannot be mounted here: ") +
               QString::fromLocal8Bit(std::strerror(errno));
    m_path = folder;
    return {};
}

bool SmallDisk::fill(qint64 free) const
{
    // A filler of an earlier fill goes first, so that each fill starts from an empty disk.
    const QByteArray path = QFile::encodeName(m_path + "/filler");
    ::unlink(path.constData());
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(65536, 'f');
    qint64 size = 0;
    while (true) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n <= 0)
            break;
        size += n;
    }
    // Read before ftruncate() and close(), either of which could overwrite the errno of the last
    // write.
    const bool full = errno == ENOSPC;
    // After 1048576 written bytes, a free of 4096 cuts the filler to 1044480; a free beyond the
    // filler's size empties it.
    const bool freed = ::ftruncate(fd, std::max<qint64>(0, size - free)) == 0;
    ::close(fd);
    return full && freed;
}

} // namespace testing_support
