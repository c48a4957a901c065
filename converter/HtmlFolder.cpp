// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/HtmlFolder.h"

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/InPlaceWrite.h"

#include <algorithm>

namespace recodio
{

bool HtmlFolder::matchesMask(const QString& name)
{
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

QStringList HtmlFolder::list(const platform::FileSystem& files, const QString& folder)
{
    if (folder.isEmpty())
        return {};
    // Names beginning with "." stay out, as hidden files do on Windows; a folder that cannot be
    // read shows an empty list, as an empty folder does.
    // A page a killed run was writing in place is put back whole before it is read.
    platform::recoverInPlaceWrites(folder);
    QStringList names;
    try {
        names = files.listFiles(folder, {QStringLiteral(".htm"), QStringLiteral(".html")});
    } catch (const platform::FileError&) {
        return {};
    }
    // Lower-cased comparison, as the list was always sorted; names equal but for case by code
    // point, so the order does not depend on the folder's.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.toLower().compare(b.toLower());
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

} // namespace recodio
