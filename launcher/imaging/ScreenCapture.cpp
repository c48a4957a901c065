// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/ScreenCapture.h"

#include "launcher/imaging/CaptureBand.h"

namespace gallerio
{

// Grabs the primary screen and, unless r is null, cuts r out of it in device pixels, clipped to
// the screen.
QImage CaptureRect(platform::ScreenGrabber& grabber, const QRect& r)
{
    QImage screen = grabber.grabPrimaryScreen();
    if (r.isNull() || screen.isNull())
        return screen;
    // QRect's right() is left + width - 1, so the exclusive edge is summed: left 10 and width 5
    // give 15.
    const BandRect band{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    const QRect source = toDevicePixels(band, screen.devicePixelRatio()).intersected(screen.rect());
    QImage part = screen.copy(source);
    part.setDevicePixelRatio(screen.devicePixelRatio());
    return part;
}

} // namespace gallerio
