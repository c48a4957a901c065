// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Shell.h"

#include <QString>

class QWidget;

namespace gallerio
{

// A path as one double-quoted argument of a parameter text. For every name Windows allows this
// is just the path in double quotes; a double quote in a name (possible here) is written \" and
// backslashes before it doubled, the C runtime's rule that RealShell::splitParameters reads back.
QString quoteArgument(const QString& path);

// MicroWorlds EX with a work: verb "OPEN", file MWEXEXE unquoted, parameters the work's path in
// double quotes, empty directory, SW_SHOW.
platform::StartRequest mwexOpenRequest(QWidget* owner, const QString& MWEXEXE,
                                       const QString& workPath);
// MicroWorlds EX for a new work: as above with the parameters `""`.
platform::StartRequest mwexNewWorkRequest(QWidget* owner, const QString& MWEXEXE);
// Opening through the association: no verb, file the path unquoted, no parameters, no
// directory, SW_SHOWNORMAL.
platform::StartRequest associationRequest(QWidget* owner, const QString& path);

// The folder command's test: ".mwx" or ".mwa" anywhere in the whole path, case-sensitive.
bool isMwexFilePath(const QString& path);
// The folder command's request for one chosen file: with MicroWorlds EX found and a work path,
// file MWEXEXE in double quotes and parameters the path in double quotes; otherwise file the path
// in double quotes and no parameters. Verb "OPEN", empty directory, SW_SHOW.
platform::StartRequest folderCommandRequest(QWidget* owner, const QString& chosenPath,
                                            const QString& MWEXEXE, bool mwexExists);

// What the pupil is told when a request would start or open nothing. file: the request's file
// (without quotes); MicroWorlds EX is named as such, another program by its file name.
QString startProblemMessage(platform::StartProblem problem, const QString& file,
                            const QString& MWEXEXE);

} // namespace gallerio
