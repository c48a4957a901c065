// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

namespace platform
{

// Write-only access to a clipboard: an image goes in or the contents go.
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void setImage(const QImage& image) = 0;
    virtual void clear() = 0;
};

} // namespace platform
