#pragma once

#include <QHash>
#include <QString>

namespace platform
{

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
        QHash<QString, QString> byFolded;
    };
    QHash<QString, Listing> m_listings;
};

} // namespace platform
