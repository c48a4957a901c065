// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <optional>

namespace platform
{

// Whether a process shows a top-level window on the X display: one listed by the window manager
// (_NET_CLIENT_LIST), or, without one, a mapped child of the root window, whose _NET_WM_PID is
// the process. Empty when there is no X display to ask.
std::optional<bool> processShowsWindow(qint64 process);

// Whether the process still runs (a zombie no longer does).
bool processRuns(qint64 process);

} // namespace platform
