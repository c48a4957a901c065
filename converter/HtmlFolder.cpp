#include "converter/HtmlFolder.h"

#include <QDir>
#include <QFileInfo>

namespace recodio
{

bool HtmlFolder::matchesMask(const QString& name)
{
    return name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

QStringList HtmlFolder::list(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    // Without QDir::Hidden, names beginning with "." stay out, as hidden files do on Windows.
    const QStringList entries = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    QStringList names;
    for (const QString& entry : entries) {
        if (matchesMask(entry))
            names << entry;
    }
    return names;
}

} // namespace recodio
