// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform
{

// ShowCursor(false/true).
class Cursor
{
public:
    virtual ~Cursor() = default;
    virtual void hide() = 0;
    virtual void show() = 0;
};

class QtCursor : public Cursor
{
public:
    void hide() override;
    void show() override;

private:
    int m_hidden = 0;
};

} // namespace platform
