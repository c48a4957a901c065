// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Wine.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::PeMachine;
using testing_support::elfProgram;
using testing_support::peProgram;
using testing_support::writeBytes;

namespace
{

// The machine is found by following the offset stored at 0x3c to the PE signature and reading the
// two bytes after it. Anything that breaks this chain has to give NotPe, not a guess.
TEST(PeMachine, ReadFromTheHeader)
{
    QTemporaryDir tmp;
    QByteArray farHeader(0x1000, '\0');
    farHeader.replace(0, 2, "MZ");
    // The offset is stored low byte first: 00 08 reads as 0x800.
    farHeader[0x3c] = 0x00;
    farHeader[0x3d] = 0x08; // the PE header at 0x800, past a DOS stub
    // Four bytes of signature, then 64 86, which is 0x8664 low byte first. The length is given
    // because the text contains zero bytes and would otherwise end at the first.
    farHeader.replace(0x800, 6, QByteArray("PE\0\0\x64\x86", 6));
    QByteArray pastTheEnd = peProgram(0x14c);
    // Raises the offset to at least 0x1000, beyond the bytes that the program has.
    pastTheEnd[0x3d] = 0x10;
    struct Case {
        const char* what;
        QByteArray bytes;
        PeMachine machine;
    };
    for (const Case& c : {
             Case{"32-bit", peProgram(0x14c), PeMachine::I386},
             Case{"64-bit", peProgram(0x8664), PeMachine::Amd64},
             Case{"ARM64", peProgram(0xaa64), PeMachine::Other},
             Case{"the header after a stub", farHeader, PeMachine::Amd64},
             Case{"a header offset past the end", pastTheEnd, PeMachine::NotPe},
             Case{"a DOS program, no PE header", QByteArray("MZ") + QByteArray(100, 'x'),
                  PeMachine::NotPe},
             Case{"cut short", QByteArray("MZ\x90\0", 4), PeMachine::NotPe},
             Case{"a Linux program", elfProgram(62), PeMachine::NotPe},
             Case{"empty", QByteArray(), PeMachine::NotPe},
         }) {
        const QString path = tmp.path() + "/mwex.exe";
        // Each row overwrites the same file, so the answer has to come from the present content
        // and not from the name.
        writeBytes(path, c.bytes);
        EXPECT_EQ(platform::peMachineOf(path), c.machine) << c.what;
    }
    // A missing file and a folder give the same answer as a file of another kind, so callers need
    // no separate check.
    EXPECT_EQ(platform::peMachineOf(tmp.path() + "/none.exe"), PeMachine::NotPe);
    EXPECT_EQ(platform::peMachineOf(tmp.path()), PeMachine::NotPe) << "a folder";
}

// Installations as they are laid out: Debian's launcher script with its loaders in lib/wine,
// the upstream builds with their loaders in bin, and a WoW64 build that runs 32-bit programs
// in its 64-bit loader.
TEST(WineArchitectures, FromTheLoadersAndLibraries)
{
    struct Case {
        const char* what;
        // Paths are relative to the row's own root. In the ELF programs 62 is the machine number
        // of x86-64 and 3 that of i386.
        QList<std::pair<QString, QByteArray>> files; // the first is the command on the PATH
        // known is false when no loader tells the architectures; the other two then say nothing.
        bool known, i386, amd64;
    };
    // The same script serves each Debian row, even the one with wine32 only, and the last row,
    // where nothing is known. So its text, which names wine64, must not decide the answer; the
    // loaders in lib/wine do.
    const QByteArray script = "#!/bin/sh\nexec /usr/lib/wine/wine64 \"$@\"\n";
    for (const Case& c : {
             Case{"Debian, wine64 only",
                  {{"bin/wine", script}, {"lib/wine/wine64", elfProgram(62)}},
                  true,
                  false,
                  true},
             Case{"Debian, wine32 and wine64",
                  {{"bin/wine", script},
                   {"lib/wine/wine64", elfProgram(62)},
                   {"lib/wine/wine", elfProgram(3)}},
                  true,
                  true,
                  true},
             Case{"Debian, wine32 only",
                  {{"bin/wine", script}, {"lib/wine/wine", elfProgram(3)}},
                  true,
                  true,
                  false},
             Case{"upstream, both loaders",
                  {{"bin/wine", elfProgram(3)}, {"bin/wine64", elfProgram(62)}},
                  true,
                  true,
                  true},
             Case{"upstream WoW64",
                  {{"bin/wine", elfProgram(62)},
                   {"lib/wine/i386-windows/ntdll.dll", "MZ"},
                   {"lib/wine/x86_64-windows/ntdll.dll", "MZ"}},
                  true,
                  true,
                  true},
             Case{"upstream, 64-bit only",
                  {{"bin/wine", elfProgram(62)}, {"lib/wine/x86_64-windows/ntdll.dll", "MZ"}},
                  true,
                  false,
                  true},
             Case{"a wrapper of its own", {{"bin/wine", script}}, false, false, false},
         }) {
        // A new root for each row, so that no loader of an earlier row is counted.
        QTemporaryDir root;
        for (const auto& [path, bytes] : c.files) {
            writeBytes(root.path() + '/' + path, bytes);
            // Makes the files executable, as an installed command and its loaders are.
            QFile::setPermissions(root.path() + '/' + path, QFile::ReadOwner | QFile::ExeOwner);
        }
        // Found on the PATH through a link, as /usr/bin/wine is an alternative.
        QDir().mkpath(root.path() + "/path");
        // The link has to be followed to bin: wine64 of the upstream row lies beside the real
        // wine, and nothing lies beside the link.
        QFile::link(root.path() + "/bin/wine", root.path() + "/path/wine");
        const platform::WineArchitectures found =
            platform::wineArchitecturesOf(root.path() + "/path/wine");
        EXPECT_EQ(found.known, c.known) << c.what;
        EXPECT_EQ(found.i386, c.i386) << c.what;
        EXPECT_EQ(found.amd64, c.amd64) << c.what;
    }
}

TEST(WineArchitectures, WhatIsLacking)
{
    // The values are known, i386 and amd64, in this order.
    const platform::WineArchitectures only64{true, false, true};
    const platform::WineArchitectures only32{true, true, false};
    const platform::WineArchitectures unknown{false, false, false};
    // The answer names the missing part, and an empty one means that nothing stands in the way.
    EXPECT_EQ(platform::wineLacking(only64, PeMachine::I386), "wine32");
    EXPECT_EQ(platform::wineLacking(only64, PeMachine::Amd64), "");
    EXPECT_EQ(platform::wineLacking(only32, PeMachine::Amd64), "wine64");
    EXPECT_EQ(platform::wineLacking(only32, PeMachine::I386), "");
    // An installation that could not be judged must not block a program that may well run.
    EXPECT_EQ(platform::wineLacking(unknown, PeMachine::I386), "") << "not told: tried";
}

// The prefix folder does not exist here, so there are no drive links to read and the root counts
// as Z:, as in a newly made prefix.
TEST(WindowsPathByDrives, APrefixNotMadeYetMapsTheRootToZ)
{
    QTemporaryDir tmp;
    EXPECT_EQ(platform::windowsPathByDrives(
                  tmp.path() + "/none", QStringLiteral("/srv/logo/5-1/【みんなのLOGO】/かめ.mwx")),
              QStringLiteral("Z:\\srv\\logo\\5-1\\【みんなのLOGO】\\かめ.mwx"));
    // The path is tidied before it is translated: /srv/../srv/./a b becomes /srv/a b. The space
    // stays and no quotes are added.
    EXPECT_EQ(platform::windowsPathByDrives(tmp.path() + "/none", "/srv/../srv/./a b"),
              "Z:\\srv\\a b");
}

// Once dosdevices exists, only its links count. Without a z: link there is no fallback to Z:, so a
// path outside the drives gives an empty result.
TEST(WindowsPathByDrives, NoDriveHoldsThePath)
{
    QTemporaryDir tmp;
    QDir().mkpath(tmp.path() + "/prefix/dosdevices");
    QDir().mkpath(tmp.path() + "/prefix/drive_c");
    // The target is relative to dosdevices, so it has to be resolved from there to reach drive_c.
    QFile::link("../drive_c", tmp.path() + "/prefix/dosdevices/c:");
    // com1 and c:: stand for devices, not drives, and must not be taken for places that hold
    // files.
    QFile::link("/dev/ttyS0", tmp.path() + "/prefix/dosdevices/com1");
    QFile::link("/dev/null", tmp.path() + "/prefix/dosdevices/c::");
    EXPECT_EQ(platform::windowsPathByDrives(tmp.path() + "/prefix", "/srv/a.mwx"), "");
    // The part below the link's target is kept and the drive letter is written in upper case:
    // drive_c/a.mwx becomes C:\\a.mwx.
    EXPECT_EQ(
        platform::windowsPathByDrives(tmp.path() + "/prefix", tmp.path() + "/prefix/drive_c/a.mwx"),
        "C:\\a.mwx");
}

} // namespace
