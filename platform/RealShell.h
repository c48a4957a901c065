// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Shell.h"

#include <QStringList>

namespace platform
{

// Starts a program with an argument list (never through a shell) and opens documents through
// the desktop's association by full path. The file field may carry surrounding double quotes.
// - a Windows program (a file beginning with "MZ") is started through wine when wine is
//   installed, and not at all otherwise;
// - another executable file is started when it is a program (ELF or a "#!" script; a work on a
//   FAT stick carries the executable bit too);
// - any other file is opened through its association;
// - a file that does not exist (a work deleted after the listing) is neither started nor opened.
// Like the shell call it stands for, nothing is reported.
class RealShell : public Shell
{
public:
    void execute(const StartRequest& request) override;
    bool canExecute(const StartRequest& request) const override;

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

protected:
    // The actions, replaceable in tests.
    virtual bool startProgram(const QString& program, const QStringList& arguments,
                              const QString& directory);
    virtual void openDocument(const QString& path);
    virtual QString findWine() const;
    virtual bool hasProgramFor(const QString& path) const;
};

} // namespace platform
