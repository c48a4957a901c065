// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/FocusRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace platform
{

// Draws a frame over a widget while that widget or one inside it has the keyboard focus. attach
// returns the ring the target already has or makes one as its child, so Qt deletes it with the
// target. Focus changes anywhere in the application reach follow, which fits, raises and shows the
// ring or hides it; an event filter on the target keeps it fitted and on top.
FocusRing* FocusRing::attach(QWidget* target)
{
    if (auto* ring = target->findChild<FocusRing*>(QString(), Qt::FindDirectChildrenOnly))
        return ring;
    return new FocusRing(target);
}

FocusRing::FocusRing(QWidget* target) : QWidget(target), m_target(target)
{
    // The ring covers the whole target, so the mouse must pass through it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    target->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { follow(now); });
    // The target may hold the focus already, and no signal would tell of that.
    follow(QApplication::focusWidget());
}

void FocusRing::follow(QWidget* now)
{
    // isAncestorOf is false for the widget itself, hence the separate comparison.
    const bool focused = m_target && now && (now == m_target || m_target->isAncestorOf(now));
    if (focused) {
        setGeometry(m_target->rect());
        raise();
    }
    setVisible(focused);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target && event->type() == QEvent::Resize)
        setGeometry(m_target->rect());
    // A child shown later (a scroll bar, a viewport) must not cover the ring.
    if (watched == m_target && event->type() == QEvent::ChildAdded && isVisible())
        raise();
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QPen pen(kColour, kWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen is centred on the path: half its width inside the edge.
    p.drawRect(QRectF(rect()).adjusted(kWidth / 2.0, kWidth / 2.0, -kWidth / 2.0, -kWidth / 2.0));
}

} // namespace platform
