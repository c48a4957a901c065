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

class QtSound : public Sound
{
public:
    void beep(SoundKind kind) override;
};

} // namespace platform
