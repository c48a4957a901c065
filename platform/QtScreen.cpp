// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtScreen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace platform
{

// Fetches the primary screen's picture and fills or empties the clipboard through Qt's application
// object; with no primary screen the picture is a null image.
QImage QtScreenGrabber::grabPrimaryScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    // Window 0 stands for the whole screen.
    return screen->grabWindow(0).toImage();
}

void QtClipboard::setImage(const QImage& image)
{
    QGuiApplication::clipboard()->setImage(image);
}

void QtClipboard::clear()
{
    QGuiApplication::clipboard()->clear();
}

} // namespace platform
