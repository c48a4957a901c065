// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace platform
{

// The steps of one write in place, in order; a test can stop a run at each of them.
enum class InPlaceStep {
    BackupOpened,  // the backup's unfinished file exists
    BackupWritten, // it holds the old bytes, synced, under its unfinished name
    BackupPlaced,  // it is under its finished name: from here the next run puts the old bytes back
    Chunk,         // one more piece of the new bytes is written over the file
    Synced,        // the new bytes are on the disk; the backup is still there
    Done,          // the backup is removed
};

struct InPlaceOptions {
    // Where the backup goes when the file's folder takes no new file; empty: inPlaceBackupStore().
    QString backupStore;
    // Each step; tests stop a run here.
    std::function<void(InPlaceStep)> observer;
    // The write system call, so that a test can make the disk full; ::write when empty.
    std::function<ssize_t(int fd, const char* data, size_t size)> writeCall;
};

// Overwrites a file whose inode must stay (several hard links) or whose folder takes no new
// file, so that a failure or a kill at any moment leaves it old or new once the next run has
// recovered it:
// - room for the new bytes is reserved in the file first;
// - the old bytes go to a marked backup, beside the file when its folder allows, else in the
//   backup store; when neither can take it the file is not written;
// - the new bytes are written over the file and synced, and only then is the backup removed;
// - a failure while writing puts the old bytes back at once.
// The file is name in the open folder dirFd, never followed when it is a symbolic link.
// A read-only file (no write permission for the owner) stays unwritten. Throws FileError.
void writeInPlace(int dirFd, const QByteArray& name, const QByteArray& bytes,
                  const InPlaceOptions& options = {});
void writeInPlace(const QString& path, const QByteArray& bytes, const InPlaceOptions& options = {});

// What a killed write in place left: backups beside the files of the open folder dirFd, or in a
// backup store, through the one sweep (temporaries::sweep, Sweep::InterruptedWrites). A backup
// whose writer has ended (see writer_mark) is recovered (recoverInPlaceBackup); unfinished
// backups of ended writers are removed. Returns how many files were put back or found finished.
int recoverInPlaceWrites(int dirFd);
int recoverInPlaceWrites(const QString& folder);
int recoverStoredInPlaceWrites(const QString& store = {});

// The backup store of this user: $XDG_STATE_HOME (or ~/.local/state) + "/in-place-backups".
QString inPlaceBackupStore();

// Whether a name is one of our backups (finished or not).
bool isInPlaceBackupName(const QByteArray& name);
// The same, with who wrote it and whether it was finished.
bool parseInPlaceBackupName(const QByteArray& name, pid_t* pid, QByteArray* machine,
                            bool* finished);
// A finished backup of an ended writer in the open folder dirFd (temporaries::sweep finds them):
// its file is finished when it already holds the whole new content, and put back to the old
// bytes otherwise; then the backup goes. One whose file is gone or is another file now stays.
// stored: dirFd is the backup store. 1 when the file was put back or found finished.
int recoverInPlaceBackup(int dirFd, const QByteArray& backupName, bool stored);

} // namespace platform
