// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/ScreenGrabber.h"

#include <QImage>
#include <QRect>

namespace gallerio
{

// The part r (screen coordinates, right and bottom exclusive as QRect's width and height give
// them) of the primary screen, in the grab's device pixels; the whole screen for a null r.
QImage CaptureRect(platform::ScreenGrabber& grabber, const QRect& r = QRect());

} // namespace gallerio
