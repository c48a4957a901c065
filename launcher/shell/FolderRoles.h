// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/works/WorksFolders.h"

#include <QString>

namespace platform
{
class Environment;
class FileSystem;
} // namespace platform

namespace gallerio
{

// The process-wide folder variables and the read-only flag, fixed once at start-up; the two
// works folders KIJUNDIR2 and KIJUNDIR3 and the read-only flag DVD among them.
struct FolderRoles : WorksFolders {
    QString DTOP;
    QString KIJUN;
    QString NEWSAKUHIN;
    QString MW;
    QString MWEXEXE;
    QString KANA;

    // Where the desktop, the program and the two works folders are.
    void findFolders(const platform::Environment& environment);
    // The shared works folder is created; any failure but "exists already" means read-only
    // mode.
    void testReadOnly(platform::FileSystem& files);
    // The personal works folder is created; failures are ignored.
    void createPersonalFolder(platform::FileSystem& files);
    // The last of the four candidates whose mwex.exe exists is MicroWorlds EX's folder.
    void findMicroWorlds(const platform::FileSystem& files);

    // The five picture-library folders under MicroWorlds EX's folder, in start-up order.
    static const QStringList& pictureLibraries();

    // What the start-up steps look up before the first paint, in their order and without a
    // change, for FileSystem::lookUpAhead: the shared works folder's names, MicroWorlds EX's
    // folder, its picture libraries' files. folders has found its folders (findFolders).
    static void lookUpStart(FolderRoles folders, const platform::FileSystem& files);
};

} // namespace gallerio
