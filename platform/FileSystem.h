// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

struct stat;

#include "platform/FileReadView.h"
#include "platform/FileReplacement.h"
#include "platform/FolderListings.h"
#include "platform/InPlaceWrite.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform
{

// Error codes of createDirectory, as Windows numbers them.
inline constexpr int kErrorSuccess = 0;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorAlreadyExists = 183;

// Files as a Windows program sees them: names resolved without regard to letter case, whole-file
// reads of regular files only, and replacement writes that never leave a half-written file.
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    // The largest file readFile accepts unless told otherwise.
    static constexpr qint64 kDefaultReadLimit = 64 * 1024 * 1024;

    // Maps every component of path to the entry of its folder that matches without regard to
    // case; components that match nothing are kept as given.
    virtual QString resolve(const QString& path) const;

    // Creates one folder level: kErrorSuccess, kErrorAlreadyExists when the name exists already
    // (as folder or file), another code otherwise.
    virtual int createDirectory(const QString& path);

    virtual bool fileExists(const QString& path) const; // a regular file (or a link to one)
    virtual bool dirExists(const QString& path) const;

    // Whole content of a regular file; never blocks on a pipe or device. Throws FileError.
    virtual QByteArray readFile(const QString& path, qint64 maxBytes = kDefaultReadLimit) const;
    // The same into data, whose room is kept: a caller reading many files in turn reuses one
    // buffer instead of having fresh memory faulted in for each.
    virtual void readFileInto(const QString& path, QByteArray& data,
                              qint64 maxBytes = kDefaultReadLimit) const;

    // Replaces the file through a temporary file in the same folder (FileReplacement), keeping
    // the permissions of the file it replaces. A file with several hard links, or in a folder
    // that takes no new file, is written in place instead (writeInPlace), so that its other names
    // see the new bytes and a read-only folder does not lose them. Throws FileError; the old file
    // stays as it was. beforeReplace, when given, runs when the new bytes are safe on the disk
    // and an old file is about to be replaced; false keeps the old file and throws.
    void writeFile(const QString& path, const QByteArray& data) { writeFile(path, data, {}); }
    virtual void writeFile(const QString& path, const QByteArray& data,
                           const std::function<bool(const QString& oldFile)>& beforeReplace);

    // What a copy asks between its pieces and before it replaces a file.
    struct CopyHooks {
        // Called after each piece; false abandons the copy (the destination stays as it was).
        std::function<bool(qint64 done, qint64 total)> progress;
        // Called when the new bytes are safe on the disk and an old file is about to be replaced;
        // false keeps the old file and fails the copy.
        std::function<bool(const QString& oldFile)> beforeReplace;
    };
    // Copies source over destination piece by piece through the same replacement as writeFile,
    // with the source's modification time, so that memory stays small whatever the size. False
    // when progress abandoned it. Throws FileError.
    virtual bool copyFile(const QString& source, const QString& destination, qint64 maxBytes,
                          const CopyHooks& hooks);

    // Removes the temporary files that a run of this program left in folder when it was killed
    // (a marked name of this machine whose process has ended, or older than a day; of another
    // machine, older than an hour by the file server's clock: writer_mark), the locks of killed
    // saves (FileLock, a minute old), and puts back
    // or finishes the files whose writes in place were cut (the first call also does so for the
    // backup store). Returns how many temporaries were removed.
    virtual int removeLeftovers(const QString& folder);

    virtual bool removeFile(const QString& path);

    // Makes a client that keeps folder listings (FileSystemKind::keepsListings) read folder's
    // entries anew at its next listing, by making and removing at once a marked temporary file
    // there (one that removeLeftovers takes away if a run is killed in between). False when the
    // folder takes no new file.
    virtual bool renewListing(const QString& folder);

    // What listFiles leaves out unless asked otherwise.
    struct ListOptions {
        bool hidden = false; // true: names beginning with "." are listed too
        // Receives the names that are not valid UTF-8, decoded with replacement characters, so
        // that a caller can name what it leaves.
        QStringList* undecodable = nullptr;
    };
    // The names (without folder) of the regular files of folder, and of links to them, whose
    // names end in one of suffixes (ASCII, such as ".mwx") without regard to case, or all of
    // them when suffixes is empty; names beginning with "." (hidden) and names that are not
    // valid UTF-8 (no path could address them again) are left out. In no particular order. The
    // folder is taken as given, not resolved. Throws FileError when the folder cannot be read.
    QStringList listFiles(const QString& folder, const QStringList& suffixes) const
    {
        return listFiles(folder, suffixes, ListOptions{});
    }
    virtual QStringList listFiles(const QString& folder, const QStringList& suffixes,
                                  const ListOptions& options) const;

    // The read-only attribute: no write permission for the owner.
    virtual bool isReadOnly(const QString& path) const;
    virtual bool clearReadOnly(const QString& path);
    // A folder that takes no writes: read-only media, or no write permission. Not a folder that
    // does not answer (a file server gone).
    virtual bool isReadOnlyFolder(const QString& folder) const;

    // Start-up: until endSharedListings(), each folder is read at most once, and that reading
    // answers every look-up (resolve, fileExists, dirExists) and listing (listFiles) of its
    // names, from any thread: on a file server each look-up is a round trip, and a start asks
    // for the names of the works folder many times. Changes made through this object are seen at
    // once; changes by others are not, until the sharing ends.
    void shareListings() { m_listings.beginSharing(); }
    // Runs lookUps (const calls of this object) on a thread of their own while the listings are
    // shared (sharing begins), so that the folders they read are there when the caller asks.
    void lookUpAhead(std::function<void()> lookUps) { m_listings.lookUpAhead(std::move(lookUps)); }
    // Ends the sharing (waiting for lookUpAhead's thread). Returns the folders whose shared
    // readings may be out of date: changed by others since, or too shortly before to tell.
    QStringList endSharedListings() { return m_listings.endSharing(); }

    // The reads that worker threads may make of the same files. Safe from any thread; paths are
    // taken as given, so a worker is handed paths resolved here.
    virtual const FileReadView& readView() const { return m_readView; }

protected:
    // Each step of every replacement; tests stop a run here.
    virtual void writeStep(WriteStep step, const QString& path);
    // The rename that puts a replacement in place (renameat); tests behave as network clients do.
    virtual int renameEntry(int dirFd, const char* from, const char* to);
    // False makes replacements use a marked name, as on a file system without unnamed files.
    virtual bool unnamedTemporaries() const { return true; }
    // How files are written in place (backup store, test hooks).
    virtual InPlaceOptions inPlaceOptions() const { return {}; }

private:
    // Opens the replacement of an existing or new file, after the read-only test.
    FileReplacement openReplacement(const QString& real);

    QString matchEntry(const QString& folder, const QString& name) const;

    // How resolve() found a path: spelled as on the disk (st holds its lstat), by its folder's
    // listing, not in its folder's listing at all, or by the walk.
    enum class Found { Exact, Listed, Absent, Walked };
    QString resolveFound(const QString& path, Found& found, struct stat& st) const;
    // resolveFound from the shared reading of the folder of whole (a clean path whose last
    // component is last); false when there is no reading to answer from.
    bool resolveShared(const QString& whole, const QString& last, QString& real, Found& found,
                       struct stat& st) const;
    // listFiles from the folder's shared reading.
    QStringList listShared(const FolderNames& names, const QString& whole, const QString& folder,
                           const QStringList& suffixes, const ListOptions& options) const;
    // Our own change of the entries of path's folder, seen by the next look-up there.
    void entriesChanged(const QString& path) const;
    // fileExists and dirExists: type is S_IFREG or S_IFDIR; a link counts as what it leads to.
    bool existsAs(const QString& path, mode_t type) const;

    RealFileReadView m_readView;
    mutable FolderListings m_listings;
    QSet<QString> m_sweptFolders; // folders whose leftovers this run has removed
    bool m_storeRecovered = false;
};

} // namespace platform
