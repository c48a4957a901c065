// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform
{

// The system sounds of MessageBeep.
enum class SoundKind { Default, Warning, Information };

class Sound
{
public:
    virtual ~Sound() = default;
    virtual void beep(SoundKind kind) = 0;
};

} // namespace platform
