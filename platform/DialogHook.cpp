/*
 * Calls a given function whenever a dialog window of the program is shown. install puts the object
 * on the application as an event filter, and remove, also run by the destructor, takes it off
 * again.
 */
#include "platform/DialogHook.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>

namespace platform {

DialogHook::DialogHook(std::function<void(QWidget*)> onShow, QObject* parent)
    : QObject(parent), m_onShow(std::move(onShow))
{
}

DialogHook::~DialogHook() { remove(); }

void DialogHook::install()
{
    // A repeated call does nothing, and without an application object nothing is marked as
    // installed, so install can be called again later.
    if (m_installed || !QCoreApplication::instance())
        return;
    QCoreApplication::instance()->installEventFilter(this);
    m_installed = true;
}

void DialogHook::remove()
{
    if (!m_installed)
        return;
    // The application object may be gone before this one.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    m_installed = false;
}

bool DialogHook::eventFilter(QObject* watched, QEvent* event)
{
    // Show (not Hide); QDialog windows only: our own forms are plain widgets.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (dialog && dialog->isWindow() && m_onShow)
            m_onShow(dialog);
    }
    // The event is passed on, so the dialog still gets its show event, after the callback has run.
    return QObject::eventFilter(watched, event);
}

} // namespace platform
