// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/Volumes.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace recodio
{

QStringList Volumes::mounted()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        // Containers bind single files (such as /etc/hosts) as mounts; only folders are drives.
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir() &&
            !roots.contains(volume.rootPath()))
            roots << volume.rootPath();
    }
    roots.sort();
    return roots;
}

QString Volumes::rootOf(const QString& path)
{
    const QStorageInfo volume(path);
    return volume.isValid() ? volume.rootPath() : QStringLiteral("/");
}

} // namespace recodio
