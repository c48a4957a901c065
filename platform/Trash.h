// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

namespace platform
{

// Keeps the bytes of a file that is about to be replaced, so that a teacher can bring them back.
// The file stays where it is (a second link to it is made), so it is still whole if the
// replacement fails; once the replacement is renamed over it, only the kept link remains.
class Trash
{
public:
    // Links the file into the desktop's trash (the freedesktop trash: $XDG_DATA_HOME/Trash on the
    // home's file system, $topdir/.Trash/$uid or $topdir/.Trash-$uid on another), with its
    // .trashinfo naming the original path and the time. False when there is no trash for it.
    static bool keep(const QString& path, const QDateTime& when);

    // Links the file under a dated name beside it, "abc (2026-12-16 03.42).mwx", numbered when
    // that name is taken. The new name, or empty when even that failed.
    static QString keepBeside(const QString& path, const QDateTime& when);

    // The trash folder (holding files/ and info/) that keep() uses for path, created if need
    // be; empty when there is none.
    static QString folderFor(const QString& path);
};

} // namespace platform
