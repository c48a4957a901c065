// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FolderListings.h"

#include "platform/PosixIo.h"

#include <QFile>

#include <sys/stat.h>
#include <time.h>

namespace platform
{

namespace
{

// A folder changed this recently may change again within the same tick of its time stamp
// (2 seconds on FAT), unseen by a comparison of times: such a listing is used once, not kept.
constexpr qint64 kRacyWindowNs = 3'000'000'000;
constexpr int kMostFolders = 64;

using posix_io::nanoseconds;

} // namespace

FolderNames::FolderNames(const QString& folder)
{
    posix_io::forEachEntry(QFile::encodeName(folder), [this](const posix_io::FolderEntry& entry) {
        add(QFile::decodeName(QByteArray(entry.name, qsizetype(entry.length))));
        return true;
    });
}

void FolderNames::add(const QString& name)
{
    m_exact.insert(name);
    m_folded.insert(name.toCaseFolded(), name);
}

QString FolderNames::find(const QString& name) const
{
    if (m_exact.contains(name))
        return name;
    return m_folded.value(name.toCaseFolded());
}

QString FolderListings::find(const QString& folder, const QString& name)
{
    const QByteArray local = QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder);
    struct stat st {
    };
    if (::stat(local.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    const qint64 mtime = nanoseconds(st.st_mtim);
    auto it = m_listings.find(folder);
    if (it == m_listings.end() || it->mtimeNs != mtime || it->device != st.st_dev ||
        it->inode != st.st_ino) {
        Listing listing;
        listing.mtimeNs = mtime;
        listing.device = st.st_dev;
        listing.inode = st.st_ino;
        listing.names = FolderNames(folder.isEmpty() ? QStringLiteral("/") : folder);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        if (mtime + kRacyWindowNs >= nanoseconds(now))
            return listing.names.find(name);
        if (m_listings.size() >= kMostFolders)
            m_listings.clear();
        it = m_listings.emplace(folder, std::move(listing));
    }
    return it->names.find(name);
}

} // namespace platform
