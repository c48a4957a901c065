// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform
{

// Where the program lives and where the user's desktop is.
class Environment
{
public:
    virtual ~Environment() = default;
    virtual QString programFolder() const = 0; // the executable's folder, native separators
    virtual QString desktopFolder() const = 0; // empty when the system names none
    // The file that keeps the user's choices of how the window shows things (not the
    // classroom's files): the program's file in the user's configuration folder.
    virtual QString settingsFile() const;
};

class SystemEnvironment : public Environment
{
public:
    QString programFolder() const override;
    QString desktopFolder() const override;
};

} // namespace platform
