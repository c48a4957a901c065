// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform
{

// What the programs must know of the file system a path lies on.
struct FileSystemKind {
    // Another machine's changes are never reported here (NFS, SMB, sshfs and the like): a
    // folder shown must be read again from time to time.
    bool network = false;
    // An SMB client through FUSE (smbnetfs) whose top folder lists the network's hosts: a name
    // looked up there is a host to find, out on the school's network.
    bool hostsAtTop = false;
    // The client keeps a folder's listing for a while (sshfs: 20 s with its default options)
    // and forgets it early only when it changes an entry of that folder itself.
    bool keepsListings = false;
    // Where a FUSE file system is mounted, as the mount table says; empty for others.
    QString mountPoint;
};

// From statfs and, for FUSE, the type that the mount table gives the mount.
FileSystemKind fileSystemKindOf(const QString& path);

} // namespace platform
