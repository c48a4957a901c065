// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// The preview candidates of many works (previewCandidates), answered from one listing of each
// folder's pictures while the folder's entries stay the same: the picture view and the
// neighbours of a selection ask for hundreds, and a look per candidate is a round trip on a file
// server. A folder whose entries changed is listed again at the next refresh().
class PictureCandidates
{
public:
    explicit PictureCandidates(const platform::FileSystem& fs, int capacity = 4096);

    QStringList of(const QString& ownerPath);
    // Drops the folders whose entries changed since they were listed.
    void refresh();
    void forget(const QString& ownerPath) { m_candidates.remove(ownerPath); }
    void clear();

private:
    const platform::FileSystem& m_fs;
    const int m_capacity;
    QHash<QString, QStringList> m_candidates;
    QHash<QString, QString> m_folderStamps; // of the folders listed
    // The picture files of those folders, by exact and by case-folded name.
    QHash<QString, QHash<QString, QString>> m_folderPictures;
};

} // namespace gallerio
