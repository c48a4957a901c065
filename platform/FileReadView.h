// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileStamp.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <optional>

namespace platform
{

// What worker threads may ask of the file system: the stamps of files and the bytes of regular
// files, nothing that writes. Every implementation is safe to use from several threads at once.
// Paths are taken as given: a worker gets resolved paths from the file system on the window's
// thread, since the case-insensitive lookup keeps a listing cache.
class FileReadView
{
public:
    virtual ~FileReadView() = default;

    // A regular file (or folder) opened for reading; closed when dropped.
    class Reader
    {
    public:
        virtual ~Reader() = default;
        // The stamp of the open file now, so that a change while it is read can be seen.
        virtual FileStamp stamp() const = 0;
        // Exactly size bytes from offset at; false when fewer are there or an error occurs.
        virtual bool readAt(void* buffer, std::size_t size, qint64 at) const = 0;
    };

    // The stamp of path, following links; nullopt when it does not exist.
    virtual std::optional<FileStamp> stamp(const QString& path) const = 0;
    // path opened for reading when it is a regular file; null otherwise. Never blocks on a pipe.
    virtual std::unique_ptr<Reader> open(const QString& path) const = 0;
};

// The files on the disk.
class RealFileReadView final : public FileReadView
{
public:
    std::optional<FileStamp> stamp(const QString& path) const override;
    std::unique_ptr<Reader> open(const QString& path) const override;
};

// Files held in memory: none at first (a file system with nothing on it), or those put there.
// Records what was opened, so that a test sees a worker read through it.
class MemoryFileReadView final : public FileReadView
{
public:
    // Adds or replaces a file; each put gives it a new stamp.
    void put(const QString& path, const QByteArray& bytes);
    void remove(const QString& path);
    QStringList opened() const;

    std::optional<FileStamp> stamp(const QString& path) const override;
    std::unique_ptr<Reader> open(const QString& path) const override;

private:
    struct File {
        std::shared_ptr<const QByteArray> bytes;
        FileStamp stamp;
    };
    mutable QMutex m_mutex;
    QHash<QString, File> m_files;
    mutable QStringList m_opened;
    quint64 m_version = 0;
};

} // namespace platform
