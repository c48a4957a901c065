// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/FolderListings.h"

#include "platform/PosixIo.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <optional>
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

qint64 nowNs()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

// An empty folder name stands for the root, so the stat and the directory read both go to "/"
// rather than to an empty path.
QByteArray localOf(const QString& folder)
{
    return QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder);
}

// The version of what folder names now, links followed; nothing when the name leads nowhere.
std::optional<FolderListings::Version> versionOf(const QString& folder, bool* isFolder = nullptr)
{
    struct stat st {
    };
    if (::stat(localOf(folder).constData(), &st) != 0)
        return std::nullopt;
    if (isFolder)
        *isFolder = S_ISDIR(st.st_mode);
    return FolderListings::Version{nanoseconds(st.st_mtim), quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace

// Names that are not valid UTF-8 still enter both look-up tables, in their decoded form; the entry
// keeps the raw bytes and a flag, so that a listing can tell them apart.
FolderNames::FolderNames(const QString& folder)
{
    const bool listed =
        posix_io::forEachEntry(localOf(folder), [this](const posix_io::FolderEntry& entry) {
            const QByteArray local(entry.name, qsizetype(entry.length));
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString name = decoder.decode(local);
            m_entries.push_back(Entry{local, name, entry.kind, !decoder.hasError()});
            add(name, entry.kind);
            return true;
        });
    if (!listed) {
        m_opened = false;
        m_error = errno;
    }
}

void FolderNames::add(const QString& name, Kind kind)
{
    m_exact.insert(name, kind);
    // Entries that differ only in case share one folded key and the last one added wins: after
    // "A.txt" and then "a.txt", a search for "A.TXT" gives "a.txt", while both exact spellings
    // still find themselves.
    m_folded.insert(name.toCaseFolded(), name);
}

QString FolderNames::find(const QString& name) const
{
    if (m_exact.contains(name))
        return name;
    return m_folded.value(name.toCaseFolded());
}

FolderNames::Kind FolderNames::kindOf(const QString& name) const
{
    return m_exact.value(name, Kind::Unknown);
}

FolderListings::~FolderListings()
{
    if (m_ahead.joinable())
        m_ahead.join();
}

QString FolderListings::find(const QString& folder, const QString& name)
{
    if (const std::shared_ptr<const FolderNames> names = shared(folder))
        return names->find(name);
    bool isFolder = false;
    // The version is taken before the entries are read, so a change made during the reading leaves
    // the kept listing with an older stamp and the next look-up reads the folder again.
    const std::optional<Version> version = versionOf(folder, &isFolder);
    if (!version || !isFolder)
        return {};
    std::unique_lock lock(m_mutex);
    auto it = m_listings.find(folder);
    if (it == m_listings.end() || !(it->version == *version)) {
        // The directory is read without the lock, so a slow folder does not hold up other threads.
        // The iterator must not be used after this, as the table may change meanwhile.
        lock.unlock();
        Listing listing;
        listing.version = *version;
        listing.names = FolderNames(folder.isEmpty() ? QStringLiteral("/") : folder);
        // With a stamp of 100 s and a clock of 102 s, 103 >= 102 holds and the listing answers
        // this one call only; at 104 s it would be kept.
        if (version->mtimeNs + kRacyWindowNs >= nowNs())
            return listing.names.find(name);
        const QString found = listing.names.find(name);
        lock.lock();
        // At 64 folders the whole table is emptied instead of choosing one to drop; the cost is
        // only reading folders again.
        if (m_listings.size() >= kMostFolders)
            m_listings.clear();
        m_listings.emplace(folder, std::move(listing));
        return found;
    }
    return it->names.find(name);
}

void FolderListings::beginSharing()
{
    const std::lock_guard lock(m_mutex);
    m_sharing = true;
}

void FolderListings::lookUpAhead(std::function<void()> lookUps)
{
    beginSharing();
    // Assigning to a std::thread that is still joinable ends the program, so an earlier run is
    // waited for first.
    if (m_ahead.joinable())
        m_ahead.join();
    m_ahead = std::thread(std::move(lookUps));
}

bool FolderListings::sharing() const
{
    const std::lock_guard lock(m_mutex);
    return m_sharing;
}

QStringList FolderListings::endSharing()
{
    // Joined before the lock is taken, because the look-ups on that thread need m_mutex
    // themselves.
    if (m_ahead.joinable())
        m_ahead.join();
    // The readings are moved out under the lock, so that the stat of each folder below runs
    // without it.
    QHash<QString, Shared> readings;
    {
        const std::lock_guard lock(m_mutex);
        m_sharing = false;
        readings.swap(m_shared);
        ++m_generation;
    }
    QStringList changed;
    for (auto it = readings.cbegin(); it != readings.cend(); ++it) {
        const Shared& s = it.value();
        if (!s.names)
            continue;
        const std::optional<Version> now = versionOf(it.key());
        const bool there = now.has_value();
        // A reading holds only if its folder could be examined, has the same version now, and was
        // read more than 3 s after its stamp: stamp 10 s and read at 12 s is reported, read at 14
        // s is not. An unknown stamp (-1) is always reported.
        const bool same = there == s.names->opened() && s.version.mtimeNs >= 0 &&
                          (!there || *now == s.version) &&
                          s.version.mtimeNs + kRacyWindowNs < s.readAtNs;
        if (!same)
            changed << it.key();
    }
    return changed;
}

std::shared_ptr<const FolderNames> FolderListings::shared(const QString& folder)
{
    std::unique_lock lock(m_mutex);
    if (!m_sharing)
        return nullptr;
    for (;;) {
        auto it = m_shared.find(folder);
        if (it == m_shared.end())
            break;
        if (it->names)
            return it->names;
        // Another thread is reading it.
        m_read.wait(lock);
        if (!m_sharing)
            return nullptr;
    }
    const quint64 generation = ++m_generation;
    // An entry with null names marks the reading as under way; other threads that want this folder
    // find it and wait.
    m_shared.insert(folder, Shared{nullptr, Version{}, 0, generation});
    lock.unlock();
    // The folder's stamp before its entries: a change made while they are read shows as a later
    // stamp when the sharing ends.
    Shared reading;
    reading.version = versionOf(folder).value_or(Version{});
    reading.readAtNs = nowNs();
    auto names = std::make_shared<const FolderNames>(folder);
    reading.names = names;
    reading.generation = generation;
    lock.lock();
    auto it = m_shared.find(folder);
    // Dropped meanwhile by a change of ours: this reading answers its caller only, and the
    // threads that waited for it read the folder again.
    if (it != m_shared.end()) {
        // If changed() ran during the reading, the number differs (say 8 where this reading took
        // 7): the mark is removed, and the first waiting thread to wake finds no entry and reads
        // afresh.
        if (it->generation == generation)
            *it = reading;
        else if (!it->names)
            m_shared.erase(it);
    }
    m_read.notify_all();
    return names;
}

void FolderListings::changed(const QString& folder)
{
    const std::lock_guard lock(m_mutex);
    m_listings.remove(folder);
    auto it = m_shared.find(folder);
    if (it == m_shared.end())
        return;
    // A reading under way stays so marked, so that waiting threads wait for a fresh one.
    if (it->names)
        m_shared.erase(it);
    else
        it->generation = ++m_generation;
    m_read.notify_all();
}

void FolderListings::changedEverywhere()
{
    const std::lock_guard lock(m_mutex);
    m_listings.clear();
    for (auto it = m_shared.begin(); it != m_shared.end();) {
        if (it->names) {
            it = m_shared.erase(it);
        } else {
            it->generation = ++m_generation;
            ++it;
        }
    }
    m_read.notify_all();
}

} // namespace platform
