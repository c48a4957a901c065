#pragma once

#include <QByteArray>
#include <QString>
#include <sys/types.h>

struct stat;

namespace recodio
{

// Reads a page whole and tells whether it held still while it was read: another program may
// be rewriting it, and a half-written page must never be converted.
class PageReader
{
public:
    // What identifies one state of a file: a rewrite changes at least one of these.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };

    struct Page {
        QByteArray bytes;
        Stamp stamp;
        bool steady = false; // false: it changed during two reads in a row
    };

    // Never blocks on a pipe or device. Throws platform::FileError when the page cannot be
    // opened or read.
    static Page read(const QString& path);

    // The page's stamp now, by path; an empty stamp when it is gone.
    static Stamp stampOf(const QString& path);
    static Stamp stampOf(const struct stat& st);
};

} // namespace recodio
