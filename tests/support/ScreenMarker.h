// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QWidget>

// A borderless window of one known colour above every other: something to find on the screen
// where a test drags or grabs. Shown by its creator, which waits for it to be exposed.
class ScreenMarker : public QWidget
{
public:
    explicit ScreenMarker(const QRect& geometry, const QColor& colour = QColor(200, 0, 200))
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, colour);
        setPalette(pal);
        setGeometry(geometry);
    }
};
