// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PictureCandidates.h"

#include "launcher/imaging/PreviewLoader.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <QFileInfo>

#include <optional>

namespace gallerio
{

namespace
{

QString folderStamp(const platform::FileSystem& fs, const QString& folder)
{
    const std::optional<platform::FileStamp> st = fs.readView().stamp(folder);
    // A folder without a stamp gives an empty text, so its appearing or vanishing also counts as a
    // change in refresh().
    return st ? st->key(folder) : QString();
}

} // namespace

PictureCandidates::PictureCandidates(const platform::FileSystem& fs, int capacity)
    : m_fs(fs), m_capacity(capacity)
{
}

QStringList PictureCandidates::of(const QString& ownerPath)
{
    const QString folder = QFileInfo(ownerPath).path();
    if (!m_folderStamps.contains(folder)) {
        // The stamp is taken before the listing: a change made while the folder is being read then
        // differs from the kept stamp, and refresh() drops the listing.
        m_folderStamps.insert(folder, folderStamp(m_fs, folder));
        QHash<QString, QString> pictures;
        try {
            platform::FileSystem::ListOptions options;
            options.hidden = true;
            const QStringList names = m_fs.listFiles(
                folder, {QStringLiteral(".bmp"), QStringLiteral(".jpg"), QStringLiteral(".jpeg")},
                options);
            // Keys are folded names and values the real ones: Cat.JPG is found under cat.jpg here
            // and under its own spelling after the next loop.
            for (const QString& name : names)
                pictures.insert(name.toCaseFolded(), name);
            // An exact spelling wins over another that folds the same, as the file system's
            // lookup finds it first.
            for (const QString& name : names)
                pictures.insert(name, name);
        } catch (const platform::FileError&) {
            // an unreadable folder has no pictures, as the preview shows none
        }
        // Kept even when the listing failed, so the folder is not read again until its stamp
        // changes or clear() is called.
        m_folderPictures.insert(folder, pictures);
    }
    auto known = m_candidates.find(ownerPath);
    if (known == m_candidates.end()) {
        // The check comes before the insertion, so the map can reach capacity plus one entries
        // before it is emptied. The folder listings stay, so refilling needs no new listing.
        if (m_candidates.size() > m_capacity)
            m_candidates.clear();
        const QHash<QString, QString>& pictures = m_folderPictures[folder];
        const QString prefix = folder + '/';
        // Answers each path asked about from the kept listing instead of the disk, with the real
        // spelling, or an empty text when there is no such picture. Only the file name of the path
        // is looked at.
        known = m_candidates.insert(ownerPath, previewCandidates(ownerPath, [&](const QString& p) {
                                        const QString name = QFileInfo(p).fileName();
                                        QString real = pictures.value(name);
                                        if (real.isEmpty())
                                            real = pictures.value(name.toCaseFolded());
                                        return real.isEmpty() ? real : prefix + real;
                                    }));
    }
    return *known;
}

void PictureCandidates::refresh()
{
    for (auto it = m_folderStamps.begin(); it != m_folderStamps.end();) {
        if (folderStamp(m_fs, it.key()) != it.value()) {
            // The slash keeps a change in /a/b from dropping the entries of /a/bc.
            const QString prefix = it.key() + '/';
            m_candidates.removeIf(
                [&](const auto& entry) { return entry.key().startsWith(prefix); });
            m_folderPictures.remove(it.key());
            // Erased last because the key is still needed above; erase returns the next entry, so
            // the loop does not step again here.
            it = m_folderStamps.erase(it);
        } else {
            ++it;
        }
    }
}

void PictureCandidates::clear()
{
    // The three go together: a folder with a stamp is taken as listed, so a stamp left without its
    // listing would make the folder look empty.
    m_candidates.clear();
    m_folderStamps.clear();
    m_folderPictures.clear();
}

} // namespace gallerio
