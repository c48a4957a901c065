// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/StretchImage.h"

#include <QPainter>

namespace platform
{

// Keeps one picture and scales it to the widget's current rectangle at every paint, so a resize
// needs no new setPicture.
StretchImage::StretchImage(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void StretchImage::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void StretchImage::paintEvent(QPaintEvent*)
{
    // Drawing nothing is allowed here because the widget is not marked as painting opaquely.
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), m_picture);
}

} // namespace platform
