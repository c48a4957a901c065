// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace platform
{

// The names of one folder as a Windows program finds them: the exact name first, else one that
// matches without regard to letter case.
class FolderNames
{
public:
    FolderNames() = default;
    // Reads folder's entries; a folder that cannot be read has none.
    explicit FolderNames(const QString& folder);
    void add(const QString& name);
    // The entry spelled name, else one whose case-folded name equals name's; empty when none.
    QString find(const QString& name) const;

private:
    QSet<QString> m_exact;
    QHash<QString, QString> m_folded;
};

// Finds the entry of a folder whose name matches without regard to letter case. A folder's
// listing is kept while its modification time stays the same, so that looking up names that do
// not exist (most picture candidates) costs no directory read in a folder of thousands of works.
class FolderListings
{
public:
    // The entry of folder whose case-folded name equals name's; empty when there is none.
    QString find(const QString& folder, const QString& name);

private:
    struct Listing {
        qint64 mtimeNs = 0;
        quint64 device = 0;
        quint64 inode = 0;
        FolderNames names;
    };
    QHash<QString, Listing> m_listings;
};

} // namespace platform
