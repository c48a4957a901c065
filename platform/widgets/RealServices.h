// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/Environment.h"
#include "platform/ErrorHandler.h"
#include "platform/FileSystem.h"
#include "platform/QtScreen.h"
#include "platform/RealShell.h"
#include "platform/Services.h"
#include "platform/widgets/FileCopier.h"
#include "platform/widgets/QtDialogs.h"
#include "platform/widgets/QtSound.h"

namespace platform
{

// The real platform of a program run, owning every implementation the Services bundle names.
class RealServices
{
public:
    // The body runs once every member below has been built, so the environment can already name
    // the program folder that the copier is given.
    RealServices() { m_copier.setClassFolder(m_environment.programFolder()); }
    RealServices(const RealServices&) = delete;
    RealServices& operator=(const RealServices&) = delete;

    // The reference points into this object, so it must not be used after the RealServices is
    // gone.
    Services& services() { return m_services; }

private:
    // Members are built in this order: m_errors, m_copier and m_services take earlier ones as
    // arguments and must stay below them. Destruction runs in reverse, so m_services goes first.
    FileSystem m_files;
    SystemEnvironment m_environment;
    SystemClock m_clock;
    QtSound m_sound;
    QtDialogs m_dialogs;
    ErrorHandler m_errors{m_dialogs};
    QtCursor m_cursor;
    RealShell m_shell;
    FileCopier m_copier{m_files, m_dialogs};
    QtScreenGrabber m_screen;
    QtClipboard m_clipboard;
    Services m_services{m_files,  m_environment, m_clock,  m_sound,  m_dialogs,  m_errors,
                        m_cursor, m_shell,       m_copier, m_screen, m_clipboard};
};

} // namespace platform
