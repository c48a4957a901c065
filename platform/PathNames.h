// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform
{

// path with the part of its file name from the last "." on replaced by ext (given with its dot);
// a file name without a dot gets ext appended. A dot in a folder name is never taken.
inline QString replaceExtension(const QString& path, const QString& ext)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > slash)
        return path.left(dot) + ext;
    return path + ext;
}

} // namespace platform
