// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Sound.h"

namespace platform
{

class QtSound : public Sound
{
public:
    void beep(SoundKind kind) override;
};

} // namespace platform
