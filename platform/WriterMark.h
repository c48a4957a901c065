// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <ctime>
#include <sys/types.h>

namespace platform
{

// Who wrote a marked temporary or backup: a process of a machine. A folder may be shared by
// several machines (a network drive of the classroom), where a process number means nothing to
// the others, so a name carries the machine too.
namespace writer_mark
{

// This boot of this machine: the first hex digits of the kernel's boot id (the host name's where
// there is none). Cloned classroom machines share host names, never boot ids.
QByteArray thisMachine();

// Whether a file marked by process pid of machine (empty for a name of the older form without
// one) and last changed at mtime may be removed as left by a run that ended: a process of this
// boot that no longer runs, or anything older than a day; a file of another machine, of an
// earlier boot or of the older form when older than kForeignWriterSeconds (longer than any copy
// takes, and its writer changes it as it goes). now: the time of the file server, from a
// ServerClock, as machines' clocks differ; this machine's clock when 0.
inline constexpr time_t kForeignWriterSeconds = 60 * 60;
bool isAbandoned(pid_t pid, const QByteArray& machine, time_t mtime, time_t now = 0);

// The clock of the file server that holds a folder, which the machines sharing it agree on
// whatever their own clocks say: the modification time of a file made there and removed at
// once, then the time that has passed here. This machine's clock where nothing can be made.
class ServerClock
{
public:
    explicit ServerClock(const QByteArray& folder);
    explicit ServerClock(int dirFd); // an open folder
    time_t now() const;

private:
    time_t m_then = 0;
    qint64 m_startedMs = 0;
};

// A machine mark as a name may carry it.
bool isMachineMark(const QByteArray& text);

} // namespace writer_mark

} // namespace platform
