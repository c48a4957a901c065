// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/CopyEngine.h"
#include "platform/Cursor.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/ErrorHandler.h"
#include "platform/FileSystem.h"
#include "platform/ScreenGrabber.h"
#include "platform/Shell.h"
#include "platform/Sound.h"

namespace platform
{

// Everything the forms get from the platform, handed to them through their constructors.
struct Services {
    FileSystem& files;
    Environment& environment;
    Clock& clock;
    Sound& sound;
    Dialogs& dialogs;
    ErrorHandler& errors;
    Cursor& cursor;
    Shell& shell;
    CopyEngine& copier;
    ScreenGrabber& screen;
    Clipboard& clipboard;
};

} // namespace platform
