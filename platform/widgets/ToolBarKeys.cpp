// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/ToolBarKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

namespace platform
{

ToolBarKeys::ToolBarKeys(const QList<Place>& places, QObject* parent)
    : QObject(parent), m_places(places)
{
    for (const Place& place : m_places) {
        for (QToolButton* button : place)
            button->installEventFilter(this);
    }
    enter(0, false);
}

QToolButton* ToolBarKeys::shownButton(const Place& place)
{
    for (QToolButton* button : place) {
        if (!button->isHidden() && button->isEnabled())
            return button;
    }
    return nullptr;
}

int ToolBarKeys::placeOf(const QObject* button) const
{
    for (int i = 0; i < m_places.size(); ++i) {
        for (const QToolButton* b : m_places[i]) {
            if (b == button)
                return i;
        }
    }
    return -1;
}

void ToolBarKeys::enter(int place, bool focus)
{
    m_current = place;
    // Only the current place is in the Tab chain; a click never takes the focus from the list
    // or the memo.
    for (int i = 0; i < m_places.size(); ++i) {
        for (QToolButton* button : m_places[i])
            button->setFocusPolicy(i == place ? Qt::TabFocus : Qt::NoFocus);
    }
    if (focus) {
        if (QToolButton* button = shownButton(m_places[place]))
            button->setFocus(Qt::TabFocusReason);
    }
}

void ToolBarKeys::press(QToolButton* button, int place)
{
    button->click();
    // The pressed button may have given its place to its pair (the language buttons swap).
    if (button->isHidden() && !QApplication::activeModalWidget())
        enter(place, true);
}

bool ToolBarKeys::eventFilter(QObject* watched, QEvent* event)
{
    const int place = placeOf(watched);
    if (place < 0)
        return false;
    if (event->type() == QEvent::FocusIn) {
        if (place != m_current)
            enter(place, false);
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    const bool press = event->type() == QEvent::KeyPress;
    auto* button = static_cast<QToolButton*>(watched);
    int step = 0;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Pressed once per key, on its way down, so that the button's own Space handling (a
        // click on release) does not press it a second time.
        if (press && !key->isAutoRepeat())
            this->press(button, place);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        step = -1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        step = 1;
        break;
    case Qt::Key_Home:
    case Qt::Key_End: {
        if (!press)
            return true;
        const bool home = key->key() == Qt::Key_Home;
        for (int i = home ? 0 : int(m_places.size()) - 1; i >= 0 && i < m_places.size();
             i += home ? 1 : -1) {
            if (shownButton(m_places[i])) {
                enter(i, true);
                break;
            }
        }
        return true;
    }
    default:
        return false;
    }
    if (!press)
        return true;
    const int n = int(m_places.size());
    for (int i = 1; i < n; ++i) {
        const int next = ((place + step * i) % n + n) % n;
        if (shownButton(m_places[next])) {
            enter(next, true);
            break;
        }
    }
    return true;
}

} // namespace platform
