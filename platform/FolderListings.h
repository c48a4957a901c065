// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/PosixIo.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform
{

// The names of one folder as a Windows program finds them: the exact name first, else one that
// matches without regard to letter case. Each entry keeps the kind its folder gave, so that a
// listing read once also says which names are files and which are folders.
class FolderNames
{
public:
    using Kind = posix_io::FolderEntry::Kind;
    struct Entry {
        QByteArray local; // the name's own bytes
        QString name;     // decoded, with replacement characters where not UTF-8
        Kind kind;        // as the folder tells it; Unknown where it does not
        bool decodes;     // valid UTF-8
    };

    FolderNames() = default;
    // Reads folder's entries; a folder that cannot be read has none (opened() is false and
    // error() gives its errno).
    explicit FolderNames(const QString& folder);
    void add(const QString& name, Kind kind = Kind::Unknown);
    // The entry spelled name, else one whose case-folded name equals name's; empty when none.
    QString find(const QString& name) const;
    // The kind of the entry spelled exactly name; Unknown when not told or absent.
    Kind kindOf(const QString& name) const;
    bool opened() const { return m_opened; }
    int error() const { return m_error; }
    const std::vector<Entry>& entries() const { return m_entries; }

private:
    QHash<QString, Kind> m_exact;
    QHash<QString, QString> m_folded;
    std::vector<Entry> m_entries;
    bool m_opened = true;
    int m_error = 0;
};

// Finds the entry of a folder whose name matches without regard to letter case. A folder's
// listing is kept while its modification time stays the same, so that looking up names that do
// not exist (most picture candidates) costs no directory read in a folder of thousands of works.
//
// While listings are shared (start-up), each folder is read at most once and that reading answers
// every look-up and listing of it, from any thread, without a call to the file system: on a file
// server every call is a round trip. A thread that needs a folder another thread is reading waits
// for that reading. A change made through this program drops the folder's shared reading; changes
// by others are found when the sharing ends (endSharing). Safe to use from several threads.
class FolderListings
{
public:
    FolderListings() = default;
    ~FolderListings();
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;

    // The entry of folder whose case-folded name equals name's; empty when there is none.
    QString find(const QString& folder, const QString& name);

    void beginSharing();
    // Runs lookUps on a thread of its own while the listings are shared (beginning the sharing),
    // so that the folders it asks for are read while the caller does other work.
    void lookUpAhead(std::function<void()> lookUps);
    // Waits for lookUpAhead's thread and ends the sharing. Returns the folders whose shared
    // readings may no longer hold: changed since they were read, or changed so shortly before
    // that their time stamps could not tell a later change.
    QStringList endSharing();
    bool sharing() const;
    // The shared reading of folder, read now if no thread has read it yet; null while the
    // listings are not shared. folder is taken as given.
    std::shared_ptr<const FolderNames> shared(const QString& folder);
    // This program changed folder's entries: its shared reading is read again when next needed.
    void changed(const QString& folder);
    // This program may have changed any folder's entries.
    void changedEverywhere();

private:
public:
    // Which version of a folder a reading is of: its entries change, its time stamp moves (or
    // the name now leads to another folder).
    struct Version {
        qint64 mtimeNs = -1; // -1: unknown
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Version&) const = default;
    };

private:
    struct Listing {
        Version version;
        FolderNames names;
    };
    struct Shared {
        std::shared_ptr<const FolderNames> names; // null while being read
        Version version;                          // of the folder before it was read
        qint64 readAtNs = 0;
        quint64 generation = 0;
    };

    // std's, not Qt's: ThreadSanitizer sees every step of their waits.
    mutable std::mutex m_mutex;
    std::condition_variable m_read;
    QHash<QString, Listing> m_listings;
    bool m_sharing = false;
    QHash<QString, Shared> m_shared;
    quint64 m_generation = 0;
    std::thread m_ahead;
};

} // namespace platform
