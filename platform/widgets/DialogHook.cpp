// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/DialogHook.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>

namespace platform
{

DialogHook::DialogHook(std::function<void(QWidget*)> onShow, QObject* parent)
    : QObject(parent), m_onShow(std::move(onShow))
{
}

DialogHook::~DialogHook()
{
    remove();
}

void DialogHook::install()
{
    if (m_installed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void DialogHook::remove()
{
    if (!m_installed)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

bool DialogHook::eventFilter(QObject* watched, QEvent* event)
{
    // Show (not Hide); QDialog windows only: our own forms are plain widgets.
    switch (event->type()) {
    case QEvent::Show:
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) {
            m_showing.insert(dialog);
            if (m_onShow)
                m_onShow(dialog);
        }
        break;
    case QEvent::Resize:
        // A message box sets its final size in its own show handler, after the Show event has
        // passed here and before the window is mapped: centre it again with that size.
        if (m_showing.contains(watched) && m_onShow)
            m_onShow(static_cast<QWidget*>(watched));
        break;
    case QEvent::ShowToParent:
        m_showing.remove(watched);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
