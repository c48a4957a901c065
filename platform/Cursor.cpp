// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform
{

void QtCursor::hide()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
    ++m_hidden;
}

void QtCursor::show()
{
    // ShowCursor counts; an extra show is harmless.
    if (m_hidden == 0)
        return;
    QGuiApplication::restoreOverrideCursor();
    --m_hidden;
}

} // namespace platform
