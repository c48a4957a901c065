// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform
{

// ShowCursor(false/true), and the busy cursor while a program is being started.
class Cursor
{
public:
    virtual ~Cursor() = default;
    virtual void hide() = 0;
    virtual void show() = 0;
    // The arrow with the busy sign: the pupil may go on meanwhile.
    virtual void setBusy(bool busy) = 0;
};

class QtCursor : public Cursor
{
public:
    void hide() override;
    void show() override;
    void setBusy(bool busy) override;

private:
    // One override cursor for both, so that a notice that hides the cursor during a start
    // gives back the busy one, and the other way round.
    void apply();

    int m_hidden = 0;
    bool m_busy = false;
    bool m_overridden = false;
};

} // namespace platform
