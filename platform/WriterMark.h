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
// boot that no longer runs, or anything older than a day. A file of another machine, of an
// earlier boot or of the older form stays for that day: its writer may still be at work.
bool isAbandoned(pid_t pid, const QByteArray& machine, time_t mtime);

// A machine mark as a name may carry it.
bool isMachineMark(const QByteArray& text);

} // namespace writer_mark

} // namespace platform
