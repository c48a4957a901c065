// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace platform
{

// CreateDCW("DISPLAY") + BitBlt of the primary screen.
class ScreenGrabber
{
public:
    virtual ~ScreenGrabber() = default;
    virtual QImage grabPrimaryScreen() = 0;
};

} // namespace platform
