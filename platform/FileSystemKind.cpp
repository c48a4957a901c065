// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FileSystemKind.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>

namespace platform
{

namespace
{

constexpr unsigned long kFuse = 0x65735546UL;

bool networkMagic(unsigned long type)
{
    switch (type) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x01021997UL: // 9P
    case 0x5346414FUL: // AFS
    case 0x00C36400UL: // Ceph
        return true;
    default:
        return false;
    }
}

// A mount table field with its \040-style escapes undone.
QByteArray unescaped(const QByteArray& field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        bool ok = false;
        const int code =
            field[i] == '\\' && i + 3 < field.size() ? field.mid(i + 1, 3).toInt(&ok, 8) : 0;
        if (ok) {
            out += char(code);
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// FUSE file systems that keep their files on this machine's own disks.
bool localFuse(const QByteArray& type)
{
    static const QList<QByteArray> local{"fuseblk",        "fuse.bindfs",   "fuse.encfs",
                                         "fuse.gocryptfs", "fuse.mergerfs", "fuse.portal",
                                         "fuse.lxcfs",     "fuse.ntfs-3g",  "fuse.exfat"};
    return local.contains(type);
}

} // namespace

FileSystemKind fileSystemKindOf(const QString& path)
{
    FileSystemKind kind;
    const QByteArray local = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct statfs fs {
    };
    struct stat st {
    };
    if (::statfs(local.constData(), &fs) != 0 || ::stat(local.constData(), &st) != 0)
        return kind;
    const unsigned long type = static_cast<unsigned long>(fs.f_type);
    kind.network = networkMagic(type);
    // Only a FUSE mount needs its type from the mount table.
    if (type != kFuse)
        return kind;
    // The mount of this device whose mount point is the longest one leading to path.
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly))
        return kind;
    const QByteArray device =
        QByteArray::number(major(st.st_dev)) + ':' + QByteArray::number(minor(st.st_dev));
    QByteArray fsType;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size() || fields[2] != device)
            continue;
        const QByteArray point = unescaped(fields[4]);
        if (!(local == point || point == "/" || local.startsWith(point + '/')))
            continue;
        if (point.size() < QFile::encodeName(kind.mountPoint).size())
            continue;
        kind.mountPoint = QFile::decodeName(point);
        fsType = fields[dash + 1];
    }
    kind.network = !localFuse(fsType);
    kind.hostsAtTop = fsType == "fuse.smbnetfs" || fsType == "fuse.fusesmb";
    kind.keepsListings = fsType == "fuse.sshfs";
    return kind;
}

} // namespace platform
