// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace platform
{
class FileSystem;
}

namespace recodio
{

// The file list's folder reading: "*.htm?" as Windows matches it for HTML pages, that is
// ".htm" and ".html" in any letter case; hidden files are not listed.
class HtmlFolder
{
public:
    static bool matchesMask(const QString& name);
    // File names only, sorted without regard to case; none when the folder cannot be read.
    static QStringList list(const platform::FileSystem& files, const QString& folder);
};

} // namespace recodio
