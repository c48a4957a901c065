// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Shell.h"
#include "platform/Wine.h"

#include <QStringList>

namespace platform
{

// Starts a program with an argument list (never through a shell) and opens documents through
// the desktop's association by full path. The file field may carry surrounding double quotes.
// - a Windows program (a file beginning with "MZ") is started through wine when wine is
//   installed and runs programs of its kind (32 or 64 bits), and not at all otherwise; its path
//   arguments are handed over as Windows paths, as a Windows caller would;
// - another executable file is started when it is a program (ELF or a "#!" script; a work on a
//   FAT stick carries the executable bit too);
// - any other file is opened through its association;
// - a file that does not exist (a work deleted after the listing) is neither started nor opened.
// Like the shell call it stands for, nothing is reported.
class RealShell : public Shell
{
public:
    Started execute(const StartRequest& request) override;
    StartProblem check(const StartRequest& request) const override;
    // Shown once the process shows a window; without an X display to ask, it counts as
    // starting until it ends (the caller's time-out ends the wait).
    StartState stateOf(const Started& started) const override;

    // The desktop entry (its file name) that opens the file, by the freedesktop rules for the
    // file's type and the types it derives from: mimeapps.list in the configuration and data
    // folders (defaults, added and removed associations), then the MimeType lists of the
    // installed .desktop files. Empty when there is none.
    static QString programFor(const QString& path);

    // The parameter text split by the C runtime's rule: blanks separate arguments, a
    // double-quoted piece is one argument (`""` one empty argument), `""` inside quotes is a
    // literal quote, and 2n backslashes before a quote give n backslashes, 2n+1 give n and a
    // literal quote; other backslashes are literal.
    static QStringList splitParameters(const QString& parameters);

    // The file field without one pair of surrounding double quotes.
    static QString unquoteFile(const QString& file);

    // An argument as the started Windows program is to see it: an absolute Unix path by the
    // prefix's drives (winepath as the last resort), anything else as it is.
    QString windowsArgument(const QString& argument) const;

protected:
    // The actions, replaceable in tests. startProgram answers the process started, 0 for none.
    virtual qint64 startProgram(const QString& program, const QStringList& arguments,
                                const QString& directory);
    virtual void openDocument(const QString& path);
    virtual QString findWine() const;
    virtual WineArchitectures wineArchitectures(const QString& wine) const;
    virtual QString winepath(const QString& unixPath) const;
    virtual bool hasProgramFor(const QString& path) const;

private:
    StartProblem wineProblem(const QString& program) const;
};

} // namespace platform
