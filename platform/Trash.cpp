// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Trash.h"
#include "platform/UniqueFd.h"

#include "platform/FileSystemKind.h"
#include "platform/PosixIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

QByteArray local(const QString& path)
{
    return QFile::encodeName(path);
}

bool deviceOf(const QString& path, dev_t& device)
{
    struct stat st {
    };
    if (::stat(local(path).constData(), &st) != 0)
        return false;
    device = st.st_dev;
    return true;
}

// A folder of ours: created when missing, and refused when it is a link or someone else's.
bool ownFolder(const QString& path)
{
    ::mkdir(local(path).constData(), 0700);
    struct stat st {
    };
    return ::lstat(local(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid();
}

bool usableTrash(const QString& trash, dev_t device)
{
    dev_t own = 0;
    return ownFolder(trash) && ownFolder(trash + "/files") && ownFolder(trash + "/info") &&
           deviceOf(trash, own) && own == device;
}

QString homeTrash()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data) + QStringLiteral("/Trash");
}

// The nearest folder that exists, from path upwards.
QString existingAncestor(QString path)
{
    while (!QFileInfo(path).isDir() && path != QStringLiteral("/"))
        path = QFileInfo(path).path();
    return path;
}

// A copy of the bytes, for file systems without hard links (FAT); false leaves no file.
bool copyBytes(const QByteArray& from, const QByteArray& to)
{
    const UniqueFd input(::open(from.constData(), O_RDONLY | O_CLOEXEC));
    if (!input.isOpen())
        return false;
    UniqueFd output(::open(to.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644));
    if (!output.isOpen())
        return false;
    const int in = input.get();
    const int out = output.get();
    char buffer[1 << 16];
    bool ok = true;
    for (;;) {
        const ssize_t n = posix_io::readSome(in, buffer, sizeof buffer);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!posix_io::writeAll(out, buffer, n)) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(out) == 0;
    ok = output.close() == 0 && ok;
    if (!ok)
        ::unlink(to.constData());
    return ok;
}

} // namespace

Trash::Place Trash::placeFor(const QString& path, const QString& classFolder)
{
    dev_t device = 0;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!deviceOf(absolute, device))
        return {};
    const QString home = homeTrash();
    dev_t homeDevice = 0;
    if (deviceOf(existingAncestor(home), homeDevice) && homeDevice == device) {
        QDir().mkpath(QFileInfo(home).path());
        return usableTrash(home, device) ? Place{home, {}} : Place{};
    }
    const QString uid = QString::number(::getuid());
    // The class folder is a top every PC knows, wherever it mounts the share.
    const QString top = QDir::cleanPath(classFolder);
    dev_t topDevice = 0;
    if (!classFolder.isEmpty() && absolute.startsWith(top + u'/') && deviceOf(top, topDevice) &&
        topDevice == device) {
        const QString own = top + QStringLiteral("/.Trash-") + uid;
        return usableTrash(own, device) ? Place{own, top} : Place{};
    }
    const FileSystemKind kind = fileSystemKindOf(absolute);
    if (kind.hostsAtTop)
        return {};
    // The top folder of the file's own file system.
    QString mount = QFileInfo(absolute).path();
    while (mount != QStringLiteral("/")) {
        const QString up = QFileInfo(mount).path();
        dev_t upDevice = 0;
        if (!deviceOf(up, upDevice) || upDevice != device)
            break;
        mount = up;
    }
    const QString base = mount == QStringLiteral("/") ? QString() : mount;
    struct stat st {
    };
    // An administrator's shared .Trash counts only when it is a real sticky folder.
    const QString shared = base + QStringLiteral("/.Trash");
    if (::lstat(local(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX) && usableTrash(shared + '/' + uid, device))
        return {shared + '/' + uid, mount};
    const QString own = base + QStringLiteral("/.Trash-") + uid;
    return usableTrash(own, device) ? Place{own, mount} : Place{};
}

bool Trash::keep(const QString& path, const QDateTime& when, const QString& classFolder)
{
    const Place place = placeFor(path, classFolder);
    if (place.folder.isEmpty())
        return false;
    const QString trash = place.folder;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Under a top, the path from it, so that a PC that mounts it elsewhere can put it back.
    const QString original = place.top.isEmpty()
                                 ? info.absoluteFilePath()
                                 : QDir(place.top).relativeFilePath(info.absoluteFilePath());
    const QByteArray record =
        "[Trash Info]\nPath=" + local(original).toPercentEncoding("/") +
        "\nDeletionDate=" + when.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + "\n";
    for (int n = 1; n < 1000; ++n) {
        const QString entry = n == 1 ? name : QStringLiteral("%1.%2").arg(name).arg(n);
        const QByteArray infoPath = local(trash + "/info/" + entry + ".trashinfo");
        // The info file is made first and exclusively: it reserves the name.
        UniqueFd fd(::open(infoPath.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600));
        if (!fd.isOpen()) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        const bool written = posix_io::writeAll(fd.get(), record) && ::fsync(fd.get()) == 0;
        fd.close();
        const QByteArray kept = local(trash + "/files/" + entry);
        if (written && ::link(local(path).constData(), kept.constData()) == 0)
            return true;
        const int code = errno;
        // A share that takes no second link (SMB, sshfs) keeps a copy.
        if (written && code != EEXIST && copyBytes(local(path), kept))
            return true;
        ::unlink(infoPath.constData());
        if (!written || code != EEXIST)
            return false;
    }
    return false;
}

QString Trash::keepBeside(const QString& path, const QDateTime& when)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    // No ":" in the time: the works also travel to Windows.
    const QString stamp = when.toString(QStringLiteral("yyyy-MM-dd hh.mm"));
    for (int n = 1; n < 1000; ++n) {
        const QString kept = info.path() + '/' + stem +
                             (n == 1 ? QStringLiteral(" (%1)").arg(stamp)
                                     : QStringLiteral(" (%1 %2)").arg(stamp).arg(n)) +
                             extension;
        if (::link(local(path).constData(), local(kept).constData()) == 0)
            return kept;
        if (errno == EEXIST)
            continue;
        if (QFileInfo::exists(kept) || !copyBytes(local(path), local(kept)))
            return {};
        return kept;
    }
    return {};
}

} // namespace platform
