// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/CaptureBand.h"

#include <cmath>

namespace gallerio
{

int MIN(int x, int y)
{
    return x < y ? x : y;
}

int MAX(int x, int y)
{
    return x > y ? x : y;
}

BandRect bandBetween(QPoint downPt, QPoint pt)
{
    // A drag may go in any direction: pressed at (50, 10) and now at (20, 40) gives left 20, top
    // 10, right 50, bottom 40.
    return BandRect{MIN(downPt.x(), pt.x()), MIN(downPt.y(), pt.y()), MAX(downPt.x(), pt.x()),
                    MAX(downPt.y(), pt.y())};
}

QRect toDevicePixels(const BandRect& band, qreal dpr)
{
    // Both edges are scaled, not the width, so that neighbouring bands never overlap or leave
    // a gap at fractional ratios.
    const int left = static_cast<int>(std::lround(band.Left * dpr));
    const int top = static_cast<int>(std::lround(band.Top * dpr));
    const int right = static_cast<int>(std::lround(band.Right * dpr));
    const int bottom = static_cast<int>(std::lround(band.Bottom * dpr));
    // At ratio 1.5, bands 0 to 1 and 1 to 3 become 0 to 2 and 2 to 5, sharing edge 2.
    return QRect(left, top, right - left, bottom - top);
}

QImage cutRegion(const QImage& picture, const BandRect& band)
{
    if (band.isEmpty() || picture.isNull())
        return {};
    // A band reaching past the picture is clipped; one wholly outside ends as a null picture
    // below.
    const QRect source =
        toDevicePixels(band, picture.devicePixelRatio()).intersected(picture.rect());
    if (source.isEmpty())
        return {};
    QImage region = picture.copy(source).convertToFormat(QImage::Format_BGR888);
    // The copy inherits the picture's ratio, which would make Qt treat the region as smaller than
    // its pixel count.
    region.setDevicePixelRatio(1.0);
    return region;
}

} // namespace gallerio
