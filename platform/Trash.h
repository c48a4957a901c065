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
    // Keeps the file in a freedesktop trash, with its .trashinfo naming the original path and
    // the time: the desktop's own ($XDG_DATA_HOME/Trash) when the file lies on the home's file
    // system; else classFolder's .Trash-$uid when the file lies under classFolder (a class
    // folder on a file server, which every PC mounts at a place of its own: the path kept is
    // relative to it); else the top of the file's own file system ($topdir/.Trash/$uid or
    // $topdir/.Trash-$uid, the path relative to $topdir), except at the top of an SMB client
    // that takes names there for hosts. A second link where the file system takes one, else a
    // copy. False when there is no trash for it.
    static bool keep(const QString& path, const QDateTime& when, const QString& classFolder = {});

    // Links the file under a dated name beside it, "abc (2026-12-16 03.42).mwx", numbered when
    // that name is taken. The new name, or empty when even that failed.
    static QString keepBeside(const QString& path, const QDateTime& when);

    // The trash folder (holding files/ and info/) that keep() uses for path, created if need
    // be, and the folder that the kept path is relative to (empty: absolute); empty when there
    // is none.
    struct Place {
        QString folder;
        QString top;
    };
    static Place placeFor(const QString& path, const QString& classFolder = {});
    static QString folderFor(const QString& path, const QString& classFolder = {})
    {
        return placeFor(path, classFolder).folder;
    }
};

} // namespace platform
