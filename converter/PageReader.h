// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include "platform/FileStamp.h"

namespace recodio
{

// Reads a page whole and tells whether it held still while it was read: another program may
// be rewriting it, and a half-written page must never be converted.
class PageReader
{
public:
    using Stamp = platform::FileStamp;

    struct Page {
        QByteArray bytes;
        Stamp stamp;
        bool steady = false; // false: it changed during two reads in a row
    };

    // Never blocks on a pipe or device. Throws platform::FileError when the page cannot be
    // opened or read.
    static Page read(const QString& path);
};

} // namespace recodio
