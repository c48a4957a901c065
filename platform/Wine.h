// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace platform
{

// What a Windows program needs of wine, read from files rather than by starting wine: a click
// must not wait for a process, nor make a pupil's prefix before the program itself is started.

// The processor a Windows program is built for, from its PE header.
enum class PeMachine { NotPe, I386, Amd64, Other };
PeMachine peMachineOf(const QString& path);

// The kinds of program a wine installation runs, from its loaders and libraries.
struct WineArchitectures {
    bool known = false; // false: an installation laid out in a way not recognised here
    bool i386 = false;
    bool amd64 = false;

    bool runs(PeMachine machine) const;
};
// wine: the command found on the PATH (a loader or a launcher script).
WineArchitectures wineArchitecturesOf(const QString& wine);

// What to install so that wine runs a program of the machine: "wine32", "wine64", or empty
// when it runs it (or it cannot be told).
QString wineLacking(const WineArchitectures& wine, PeMachine machine);

// The prefix wine uses: WINEPREFIX, else ~/.wine.
QString winePrefix();

// A Unix path as a Windows program of the prefix sees it ("Z:\srv\logo\かめ.mwx"), by the
// prefix's drives (its dosdevices links): the drive whose folder holds the path most closely,
// compared by the files themselves as wine does, so that links on the way count. A prefix not
// made yet will map "/" to Z:, as wine makes every new one. Empty when no drive holds it.
QString windowsPathByDrives(const QString& prefix, const QString& unixPath);

} // namespace platform
