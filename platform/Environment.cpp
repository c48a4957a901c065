// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace platform
{

QString Environment::settingsFile() const
{
    // Qt builds this folder from the organisation and application names, so they must be set
    // before the first call.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/settings.ini");
}

QString SystemEnvironment::programFolder() const
{
    // Needs the application object to exist; Qt cannot tell the folder without it.
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

QString SystemEnvironment::desktopFolder() const
{
    // An empty location stays empty through the conversion.
    return QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

} // namespace platform
