// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>

namespace gallerio
{

// The desktop's shared thumbnail cache, as file managers keep it: under root (the
// "thumbnails" folder of $XDG_CACHE_HOME), a PNG in normal/ (at most 128 pixels) or large/
// (256) named by the MD5 of the picture's file URI, with the URI and the picture's modification
// time in its Thumb::URI and Thumb::MTime text chunks; pictures that cannot be read get an entry
// in fail/gallerio-1.0/. An entry whose URI or time differs from the picture's is never given
// out. Entries are written to a temporary file and renamed into place, so that a reader never
// sees half of one. Safe to use from several threads at once.
class ThumbnailStore
{
public:
    // The folder name under fail/ of this program's entries.
    static constexpr const char* kFailFolder = "gallerio-1.0";

    // edge: the largest side the caller wants; 128 and below use normal/, the rest large/.
    ThumbnailStore(const QString& root, int edge);

    // $XDG_CACHE_HOME/thumbnails, or $HOME/.cache/thumbnails when it is unset or empty (or not
    // an absolute path, which the base directory rules tell to ignore).
    static QString rootFor(const QString& xdgCacheHome, const QString& home);
    // The same from this process's environment.
    static QString defaultRoot();

    // "file://" and the absolute path, each byte outside the characters a URI path may hold
    // written as %XX.
    static QString uriOf(const QString& absolutePath);

    // The pixels of the entries of this store's size.
    int size() const { return m_size; }
    QString entryPath(const QString& picturePath) const;
    QString failurePath(const QString& picturePath) const;

    struct Found {
        enum class Kind { None, Thumbnail, Failure };
        Kind kind = Kind::None;
        QImage image; // a thumbnail's picture, Format_RGB32
    };
    // The current entry of a picture whose modification time (seconds) is mtime.
    Found find(const QString& picturePath, qint64 mtime) const;

    // An entry file larger than this is not read.
    static constexpr qint64 kMaxEntryBytes = 4 * 1024 * 1024;

    // Whether an entry's bytes are whole, made for the picture with this URI and modification
    // time (in decimal), and no larger than size: only then does a decoder see them.
    static bool isCurrentEntry(const QByteArray& png, const QByteArray& uri,
                               const QByteArray& mtime, int size);

    // Writes the thumbnail of a picture (scaled down to size() when larger); false when it could
    // not be written. fileSize goes into Thumb::Size.
    bool store(const QString& picturePath, qint64 mtime, qint64 fileSize,
               const QImage& thumbnail) const;
    bool storeFailure(const QString& picturePath, qint64 mtime) const;

private:
    bool write(const QString& folder, const QString& target, const QString& uri, qint64 mtime,
               qint64 fileSize, const QImage& picture) const;

    QString m_root;
    int m_size;
    QString m_folder; // normal or large
};

} // namespace gallerio
