#pragma once

#include <QString>

namespace platform
{
class Environment;
class FileSystem;
} // namespace platform

namespace gallerio
{

// The process-wide folder variables and the read-only flag, fixed once at start-up.
struct FolderRoles {
    QString DTOP;
    QString KIJUN;
    QString NEWSAKUHIN;
    QString KIJUNDIR2;
    QString KIJUNDIR3;
    QString MW;
    QString MWEXEXE;
    QString KANA;
    bool DVD = false;

    // Steps 1 and 2: desktop, program folder and the two works folders.
    void findFolders(const platform::Environment& environment);
    // Step 3: the shared works folder is created; any failure but "exists already" means
    // read-only mode.
    void testReadOnly(platform::FileSystem& files);
    // Step 4: the personal works folder; failures are ignored.
    void createPersonalFolder(platform::FileSystem& files);
    // Step 6: the last of the four candidates whose mwex.exe exists is MicroWorlds EX's folder.
    void findMicroWorlds(const platform::FileSystem& files);

    // The five picture-library folders under MicroWorlds EX's folder, in start-up order.
    static const QStringList& pictureLibraries();
};

} // namespace gallerio
