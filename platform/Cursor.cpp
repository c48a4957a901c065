// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform
{

void QtCursor::hide()
{
    // Hides nest: after two calls of hide, the first show still leaves the cursor hidden.
    ++m_hidden;
    apply();
}

void QtCursor::show()
{
    // ShowCursor counts; an extra show is harmless.
    if (m_hidden == 0)
        return;
    --m_hidden;
    apply();
}

void QtCursor::setBusy(bool busy)
{
    // A flag, not a count: one setBusy(false) ends the busy state however often it was set.
    m_busy = busy;
    apply();
}

void QtCursor::apply()
{
    const bool wanted = m_hidden > 0 || m_busy;
    // Hidden wins over busy.
    const QCursor cursor(m_hidden > 0 ? Qt::BlankCursor : Qt::BusyCursor);
    if (wanted && m_overridden) {
        // Changing the override in place keeps a single entry on Qt's cursor stack, so the one
        // restore below is enough.
        QGuiApplication::changeOverrideCursor(cursor);
    } else if (wanted) {
        QGuiApplication::setOverrideCursor(cursor);
        m_overridden = true;
    } else if (m_overridden) {
        QGuiApplication::restoreOverrideCursor();
        m_overridden = false;
    }
}

} // namespace platform
