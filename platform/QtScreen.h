// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Clipboard.h"
#include "platform/ScreenGrabber.h"

namespace platform
{

// Declares the Qt backends of the screen grabber and clipboard interfaces; neither class adds any
// state of its own.
class QtScreenGrabber : public ScreenGrabber
{
public:
    QImage grabPrimaryScreen() override;
};

class QtClipboard : public Clipboard
{
public:
    void setImage(const QImage& image) override;
    void clear() override;
};

} // namespace platform
