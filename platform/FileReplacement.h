// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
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

// One file replaced as a whole. The new bytes go to an unnamed temporary file in the same folder
// (O_TMPFILE) or, where the file system has none, to a hidden name that marks it as ours; commit()
// checks the sync and then puts the file under its name with one link or rename. Every step is
// checked: on any failure, and when the object is dropped without commit(), the old file stays
// exactly as it was and no temporary file stays behind (except one whose run was killed, which
// removeLeftovers finds by its name).
class FileReplacement
{
public:
    using Observer = std::function<void(WriteStep)>;

    // Opens the temporary file beside path. keepMode: the permission bits of the file replaced,
    // or -1 for a new file (the process's defaults). Throws FileError.
    FileReplacement(const QString& path, int keepMode, bool allowUnnamed, Observer observer);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Appends bytes; throws FileError (a full disk included).
    void write(const char* data, qint64 size);
    // Sets the new file's modification time (the copy keeps the source's).
    void setModificationTime(const struct timespec& time);
    // Syncs and puts the new file in place. beforeReplace runs when the new bytes are safe on
    // the disk and an old file is about to be replaced; returning false keeps the old file and
    // throws. Throws FileError.
    void commit(const std::function<bool(const QString& oldFile)>& beforeReplace = {});

    // The hidden names of temporary files, marked with the process and the machine
    // (writer_mark::thisMachine()), and whether a name is one. A name of the older form, without
    // the machine, gives an empty machine.
    static QByteArray markedName(pid_t pid, const QByteArray& machine);
    static QByteArray markedName(pid_t pid);
    static bool isMarkedName(const QByteArray& name, pid_t* pid = nullptr,
                             QByteArray* machine = nullptr);

private:
    void fail(const QString& what, int code);
    void discard();

    QString m_path;
    QByteArray m_local;  // m_path in the file system's encoding
    QByteArray m_folder; // its folder
    QByteArray m_named;  // the marked name while the temporary file has one
    int m_fd = -1;
    Observer m_observer;
};

} // namespace platform
