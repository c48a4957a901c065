// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <ctime>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace platform
{

// The steps of one replacement, in order; a test can stop a run at each of them.
enum class WriteStep {
    Opened, // the temporary file exists (unnamed where the file system allows)
    Chunk,  // one more piece of the new bytes is written
    Synced, // the new bytes are on the disk
    Linked, // the temporary file has a marked name beside the old file
    Placed, // the new file is under the real name
};

// What a replaced file must hold once it is under its name.
struct ReplacementDigest {
    qint64 size = 0;
    QByteArray sha256;
    bool operator==(const ReplacementDigest&) const = default;
};

// The digest of the open file fd from its first byte; nullopt when it cannot be read.
std::optional<ReplacementDigest> digestOf(int fd);

// rename(2) of a name of folder dirFd to another; tests put one here that behaves as a network
// client does. Returns 0, or -1 with errno set.
using RenameCall = std::function<int(int dirFd, const char* from, const char* to)>;

// The last step of every replacement of both programs: the temporary, synced and already closed
// (an SMB client refuses to rename an open file, after it has removed the target), is renamed
// over name, and name is then read back to check that it holds expected. nullopt when it does;
// otherwise why not, for the caller's message, and the old file is still there unless the client
// removed it and would not put the new one in its place. The temporary is the caller's to remove.
std::optional<QString> placeTemporary(int dirFd, const QByteArray& temporary,
                                      const QByteArray& name, const ReplacementDigest& expected,
                                      const RenameCall& rename = {});

// One file replaced as a whole. The new bytes go to an unnamed temporary file in the same folder
// (O_TMPFILE) or, where the file system has none, to a temporary's name (temporaries); commit()
// checks the sync and then puts the file under its name with one link or rename. Every step is
// checked: on any failure, and when the object is dropped without commit(), the old file stays
// exactly as it was and no temporary file stays behind (except one whose run was killed, which
// the sweep finds by its name). The temporary is closed before it is renamed, and the file
// under the name is checked to hold the new bytes (placeTemporary).
class FileReplacement
{
public:
    using Observer = std::function<void(WriteStep)>;

    // Opens the temporary file beside path. keepMode: the permission bits of the file replaced,
    // or -1 for a new file (the process's defaults). Throws FileError.
    FileReplacement(const QString& path, int keepMode, bool allowUnnamed, Observer observer,
                    RenameCall rename = {});
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Appends bytes; throws FileError (a full disk included).
    void write(const char* data, qint64 size);
    // Sets the new file's modification time (the copy keeps the source's); given to the file once
    // it is in place, so that a temporary never looks older than it is to a sweep.
    void setModificationTime(const struct timespec& time);
    // Syncs and puts the new file in place. beforeReplace runs when the new bytes are safe on
    // the disk and an old file is about to be replaced; returning false keeps the old file and
    // throws. Throws FileError.
    void commit(const std::function<bool(const QString& oldFile)>& beforeReplace = {});

    // A file that is only a cache (thumbnails): no sync to the disk, which a cache does not
    // need and which would cost a wait per file. Before commit().
    void setCacheOnly() { m_durable = false; }

private:
    void fail(const QString& what, int code);
    void discard();

    QString m_path;
    QByteArray m_local; // m_path in the file system's encoding
    QByteArray m_name;  // its name in its folder
    UniqueFd m_dir;     // its folder
    QByteArray m_named; // the temporary's name (temporaries) while it has one
    UniqueFd m_fd;
    bool m_durable = true;
    Observer m_observer;
    RenameCall m_rename;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_size = 0;
    std::optional<struct timespec> m_mtime;
};

} // namespace platform
