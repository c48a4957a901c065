// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

namespace gallerio
{

// A band rectangle with exclusive right and bottom edges (unlike QRect's inclusive ones).
struct BandRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int width() const { return Right - Left; }
    int height() const { return Bottom - Top; }
    bool isEmpty() const { return width() <= 0 || height() <= 0; }
    QRect toQRect() const { return QRect(Left, Top, width(), height()); }
    friend bool operator==(const BandRect&, const BandRect&) = default;
};

// The capture window's state, in window coordinates.
struct CaptureContext {
    bool FDrag = false;
    QPoint DownPt;
    BandRect R;
};

int MIN(int x, int y);
int MAX(int x, int y);

// The normalised band between the press point and the current point.
BandRect bandBetween(QPoint downPt, QPoint pt);

// The band in device pixels of a picture shown at devicePixelRatio dpr.
QRect toDevicePixels(const BandRect& band, qreal dpr);

// The band's region of the picture, in the picture's device pixels, as a 24-bit picture of
// device pixel ratio 1; a null picture for an empty band.
QImage cutRegion(const QImage& picture, const BandRect& band);

} // namespace gallerio
