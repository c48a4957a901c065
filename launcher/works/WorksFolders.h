// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace gallerio
{

// The two works folders, fixed once at start-up: the shared one beside the program and the
// personal one on the desktop. The program's folder roles hold them; the works state reads them
// there.
struct WorksFolders {
    QString KIJUNDIR2; // 【みんなのLOGO】
    QString KIJUNDIR3; // 【わたしのLOGO】
    bool DVD = false;  // the read-only mode: the shared folder takes no writes
};

} // namespace gallerio
