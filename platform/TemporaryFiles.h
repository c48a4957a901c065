// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform
{

// The temporary files of both programs: one name scheme and one sweep of what killed runs left.
// A temporary's name is hidden (a leading "."), so that it never shows in the works list or in
// Recodio's page list, and it tells the process and the machine that write it, so that a sweep
// on a folder that several PCs share never takes a temporary that another PC is still writing.
namespace temporaries
{

// ".~" pid "~" machine "~" random ".tmp".
QByteArray nameFor(pid_t pid, const QByteArray& machine);
// A new name of this process on this machine (writer_mark::thisMachine()).
QByteArray newName();

// Who wrote a temporary, as far as its name tells: pid 0 and no machine when it does not.
struct Writer {
    pid_t pid = 0;
    QByteArray machine;
};
// Whether name is one of our temporaries: of this scheme, or of one that earlier versions used
// (".gallerio~pid~[machine~]random.tmp" of Gallerio's replacements, "." page
// ".recodio-pid-machine-XXXXXX" and "." page ".recodio-XXXXXX" of Recodio's page saves,
// ".gallerio-XXXXXX.png" of the thumbnail store).
bool isTemporaryName(const QByteArray& name, Writer* writer = nullptr);

// Creates a temporary of this scheme in the open folder dirFd, open for reading and writing;
// name receives its name. Not open (errno set) when the folder takes no new file.
UniqueFd create(int dirFd, QByteArray& name, unsigned mode = 0600);

// What a sweep takes away.
enum class Sweep {
    Everything,        // temporaries and locks of ended runs, and cut writes in place
    InterruptedWrites, // only the writes in place that a killed run cut (put back or finished)
};
struct Swept {
    int removed = 0;   // temporaries and locks
    int recovered = 0; // files put back or found finished (InPlaceWrite)
};
// The one sweep of what ended runs left in a folder. A temporary is taken once its writer has
// ended: a process of this machine that no longer runs; of another machine (or a name that does
// not tell), when older than writer_mark::kForeignWriterSeconds by the file server's clock; and
// anything a day old. A lock (FileLock) a minute old was left by a killed save. A backup of a
// cut write in place puts the file back or finishes it (InPlaceWrite). backupStore: the folder
// is the store of backups whose files live elsewhere.
Swept sweep(int dirFd, Sweep what = Sweep::Everything, bool backupStore = false);
Swept sweep(const QString& folder, Sweep what = Sweep::Everything, bool backupStore = false);

} // namespace temporaries

} // namespace platform
