// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/FolderRoles.h"

#include "platform/Environment.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QStringList>

namespace gallerio
{

namespace
{

// Works out the start-up folder paths and tests whether the shared works folder can be made.
// findFolders comes first, as the other steps build on its paths; findMicroWorlds then settles MW,
// from which the program and settings paths follow. lookUpStart makes similar look-ups ahead of
// time on a copy and drops the answers.
const QChar kSep = QDir::separator();

// Paths are joined as folder + kSep + name, so a separator left at the end would be doubled.
QString stripOneTrailingSeparator(QString path)
{
    if (path.endsWith(kSep))
        path.chop(1);
    return path;
}

} // namespace

void FolderRoles::findFolders(const platform::Environment& environment)
{
    DTOP = environment.desktopFolder();
    NEWSAKUHIN = QStringLiteral("【みんなのLOGO】");
    // At the root only the separator is removed, so the root itself gives an empty KIJUN.
    KIJUN = stripOneTrailingSeparator(environment.programFolder());
    KIJUNDIR2 = KIJUN + kSep + NEWSAKUHIN;
    KIJUNDIR3 = DTOP + kSep + QStringLiteral("【わたしのLOGO】");
}

void FolderRoles::testReadOnly(platform::FileSystem& files)
{
    const int code = files.createDirectory(KIJUNDIR2);
    if (code != platform::kErrorSuccess && code != platform::kErrorAlreadyExists)
        DVD = true;
}

void FolderRoles::createPersonalFolder(platform::FileSystem& files)
{
    files.createDirectory(KIJUNDIR3);
}

void FolderRoles::findMicroWorlds(const platform::FileSystem& files)
{
    MWEXEXE.clear();
    const QString mwName = QStringLiteral("マイクロワールドEX");
    const QString candidates[] = {
        kSep + NEWSAKUHIN + kSep + mwName,
        kSep + NEWSAKUHIN + kSep + QStringLiteral("MWEX"),
        kSep + mwName,
        kSep + QStringLiteral("MWEX"),
    };
    // There is no break, so a later match replaces an earlier one. With no match MW keeps its
    // value; if that is empty, MWEXEXE points directly into KIJUN.
    for (const QString& candidate : candidates) {
        if (files.fileExists(KIJUN + candidate + kSep + QStringLiteral("mwex.exe")))
            MW = candidate;
    }
    // The path leaves the program in start requests, which do not look past letter case.
    MWEXEXE = files.resolve(KIJUN + MW + kSep + QStringLiteral("mwex.exe"));
    KANA = KIJUN + MW + kSep + QStringLiteral("MWEx.ini");
}

// folders is taken by value because findMicroWorlds writes to it; the caller's paths stay
// untouched.
void FolderRoles::lookUpStart(FolderRoles folders, const platform::FileSystem& files)
{
    // Only read here: what fails is met again, and said, by the steps themselves.
    try {
        files.listFiles(folders.KIJUNDIR2, {QStringLiteral(".mwx")});
    } catch (...) {
    }
    // A separate try, so a failed listing above does not skip these look-ups.
    try {
        folders.findMicroWorlds(files);
        for (const QString& library : pictureLibraries()) {
            const QString folder = folders.KIJUN + folders.MW + library;
            if (files.dirExists(folder))
                files.fileExists(folder + kSep + QStringLiteral("index.txt"));
        }
        files.fileExists(folders.KANA);
    } catch (...) {
    }
}

const QStringList& FolderRoles::pictureLibraries()
{
    // Built once on first use; C++ makes this initialisation thread-safe, so a look-up thread and
    // the start-up steps can both call it. Entries begin with a separator and are appended
    // directly to KIJUN + MW.
    static const QStringList libraries = [] {
        QStringList list;
        for (const char* name : {"Button", "Illustrations", "Landscape1", "Landscape2", "Shape"})
            list << QString(kSep) + "Graphics" + kSep + QString::fromLatin1(name);
        return list;
    }();
    return libraries;
}

} // namespace gallerio
