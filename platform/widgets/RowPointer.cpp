// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/RowPointer.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>

namespace platform
{

// Filters the mouse events of a view's viewport before the viewport sees them and turns them into
// signals that carry rows and buttons. Presses, moves, releases and double-clicks are swallowed;
// other events pass on untouched.
RowPointer::RowPointer(QAbstractScrollArea* view, RowAt rowAt)
    : QObject(view), m_view(view), m_viewport(view->viewport()), m_rowAt(std::move(rowAt))
{
    m_viewport->installEventFilter(this);
}

bool RowPointer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Focus is asked for before the signal goes out, not after its handlers have run.
        m_view->setFocus(Qt::MouseFocusReason);
        emit mouseDown(m_rowAt(mouse->position().toPoint()), mouse->button(), mouse->buttons());
        return true;
    }
    case QEvent::MouseMove:
        // No drag selection: only a press selects.
        return true;
    case QEvent::MouseButtonRelease:
        emit mouseUp(static_cast<QMouseEvent*>(event)->button());
        return true;
    // Qt sends this in place of the second press, so a left double-click gives mouseDown, mouseUp,
    // doubleClicked, mouseUp.
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            emit doubleClicked();
        return true;
    default:
        return false;
    }
}

} // namespace platform
