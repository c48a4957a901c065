// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct stat;

namespace platform
{

// One version of one file: a file replaced by a save (a new inode, new times) or rewritten in
// place (new times, perhaps a new size) gets a new stamp.
struct FileStamp {
    qint64 size = 0;
    qint64 mtimeSec = 0;
    qint64 mtimeNsec = 0;
    qint64 ctimeSec = 0;
    qint64 ctimeNsec = 0;
    quint64 device = 0;
    quint64 inode = 0;
    bool regular = false;
    bool folder = false;

    // path and this version, as one text that cache keys can use.
    QString key(const QString& path) const;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stampOf(const struct stat& st);
// The stamp of the file path names now, links followed; an empty stamp when there is none.
FileStamp stampOf(const QString& path);

} // namespace platform
