// SPDX-License-Identifier: GPL-3.0-or-later
// Saves a PNG of a region of the primary screen of the current X display.
//   screenshot [--trim] <out.png> <x> <y> <w> <h>
// --trim cuts off the right and bottom rows of the colour of the region's bottom-right pixel
// (the bare root window around a window in the top-left corner).
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QTextStream>

namespace
{

QImage trimmed(const QImage& image)
{
    const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
    int right = image.width();
    int bottom = image.height();
    auto columnIsBackground = [&](int x) {
        for (int y = 0; y < bottom; ++y)
            if (image.pixel(x, y) != background)
                return false;
        return true;
    };
    auto rowIsBackground = [&](int y) {
        for (int x = 0; x < right; ++x)
            if (image.pixel(x, y) != background)
                return false;
        return true;
    };
    while (right > 1 && columnIsBackground(right - 1))
        --right;
    while (bottom > 1 && rowIsBackground(bottom - 1))
        --bottom;
    return image.copy(0, 0, right, bottom);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool trim = args.removeAll(QStringLiteral("--trim")) > 0;
    if (args.size() < 5) {
        QTextStream(stderr) << "usage: screenshot [--trim] <out.png> <x> <y> <w> <h>\n";
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    QImage shot =
        screen->grabWindow(0, args[1].toInt(), args[2].toInt(), args[3].toInt(), args[4].toInt())
            .toImage();
    if (trim)
        shot = trimmed(shot);
    return shot.save(args[0], "PNG") ? 0 : 1;
}
