#pragma once

#include "platform/FolderListings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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

    // Replaces the file through a temporary file in the same folder and a rename, keeping the
    // permissions of the file it replaces. Throws FileError; the old file stays whole.
    virtual void writeFile(const QString& path, const QByteArray& data);

    virtual bool removeFile(const QString& path);

    // The names (without folder) of the regular files of folder, and of links to them, whose
    // names end in one of suffixes (ASCII, such as ".mwx") without regard to case; names
    // beginning with "." (hidden) and names that are not valid UTF-8 (no path could address them
    // again) are left out. In no particular order. The folder is taken as given, not resolved.
    // Throws FileError when the folder cannot be read.
    virtual QStringList listFiles(const QString& folder, const QStringList& suffixes) const;

    // The read-only attribute: no write permission for the owner.
    virtual bool isReadOnly(const QString& path) const;
    virtual bool clearReadOnly(const QString& path);

private:
    QString matchEntry(const QString& folder, const QString& name) const;

    mutable FolderListings m_listings;
};

} // namespace platform
