// SPDX-License-Identifier: GPL-3.0-or-later
// The classroom kit's check of a MicroWorlds EX for Windows, by the rule Gallerio starts it by:
//   gallerio-wine-check PATH/mwex.exe
// prints nothing and exits 0 when wine can run it here; otherwise prints what is missing
// ("wine", "wine32" or "wine64") and exits 1.
#include "platform/RealShell.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        (void)std::fputs("usage: gallerio-wine-check mwex.exe\n", stderr);
        return 2;
    }
    platform::RealShell shell;
    platform::StartRequest request;
    request.file = QFile::decodeName(argv[1]);
    const char* missing = nullptr;
    switch (shell.check(request)) {
    case platform::StartProblem::NoWine:
        missing = "wine";
        break;
    case platform::StartProblem::NoWine32:
        missing = "wine32";
        break;
    case platform::StartProblem::NoWine64:
        missing = "wine64";
        break;
    default:
        return 0;
    }
    (void)std::printf("%s\n", missing);
    return 1;
}
