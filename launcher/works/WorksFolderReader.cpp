// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/WorksFolderReader.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <vector>

namespace gallerio
{

namespace
{

// Lists the works of one folder in a fixed order and keeps the last listing. readWorkNames pairs
// each name with its folded key, sorts the pairs and moves the names out. update and applyFilePath
// go through read, which stores the result and announces it; worksListItems then drops names by
// their first character.
struct Keyed {
    QString key;
    QString name;
};

} // namespace

// The same order as the sort in readWorkNames, written out separately, so the two must change
// together.
bool workNameLess(const QString& a, const QString& b)
{
    const int c = a.toCaseFolded().compare(b.toCaseFolded());
    return c != 0 ? c < 0 : a < b;
}

WorksFolderReader::WorksFolderReader(const platform::FileSystem& files, QObject* parent)
    : QObject(parent), m_files(files)
{
}

QStringList WorksFolderReader::readWorkNames(const platform::FileSystem& files,
                                             const QString& folder)
{
    const QStringList listed = files.listFiles(folder, {QStringLiteral(".mwx")});
    // Folded once per name, not once per comparison: a folder may hold thousands of works.
    std::vector<Keyed> found;
    found.reserve(static_cast<size_t>(listed.size()));
    for (const QString& name : listed)
        found.push_back({name.toCaseFolded(), name});
    std::sort(found.begin(), found.end(), [](const Keyed& a, const Keyed& b) {
        // A.mwx and a.mwx share the key a.mwx; the exact names then put A (U+0041) before a
        // (U+0061).
        const int c = a.key.compare(b.key);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    QStringList names;
    names.reserve(static_cast<qsizetype>(found.size()));
    for (Keyed& k : found)
        names << std::move(k.name);
    return names;
}

void WorksFolderReader::read(const QString& folder)
{
    // If this throws, neither member has changed. Both are set before changed goes out, so
    // receivers see names and folder that match.
    m_names = readWorkNames(m_files, folder);
    m_folder = folder;
    emit changed();
}

void WorksFolderReader::applyFilePath(const QString& folder)
{
    if (!m_folder.isEmpty() && m_folder.compare(folder, Qt::CaseInsensitive) == 0)
        return;
    read(folder);
}

void WorksFolderReader::update()
{
    if (m_folder.isEmpty())
        return;
    read(m_folder);
}

QStringList worksListItems(const QStringList& names)
{
    QStringList items;
    items.reserve(names.size());
    for (const QString& name : names) {
        if (!name.startsWith(QChar(u'_')))
            items << name;
    }
    return items;
}

} // namespace gallerio
