// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace recodio
{

// The mounted volumes that stand in for drive letters.
class Volumes
{
public:
    // Root folders of the mounted, ready volumes, sorted.
    static QStringList mounted();
    // The root of the volume that holds path.
    static QString rootOf(const QString& path);
};

} // namespace recodio
