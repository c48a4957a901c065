// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/BitmapResize.h"

#include "launcher/imaging/BilinearSampler.h"

#include <cmath>

namespace gallerio
{

std::uint8_t SetByte(double aValue)
{
    // nearbyint rounds halves to even in the default rounding mode; clamping first keeps values
    // beyond the integer range (and NaN) defined.
    const double r = std::nearbyint(aValue);
    // Halves have already gone to the even neighbour: 2.5 is 2 here and 3.5 is 4.
    if (r > 255)
        return 255;
    // Written as a negation because every comparison with NaN is false: r <= 0 would let NaN
    // through to the cast, which is undefined for it.
    if (!(r > 0))
        return 0;
    return static_cast<std::uint8_t>(r);
}

QImage toBgr888(const QImage& source)
{
    switch (source.format()) {
    case QImage::Format_BGR888:
        return source;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: {
        QImage out(source.size(), QImage::Format_BGR888);
        if (out.isNull())
            return out;
        for (int y = 0; y < source.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            // The output pointer is fetched anew for each row because QImage pads rows to four
            // bytes: three pixels take 9 bytes of a 12-byte row.
            std::uint8_t* o = out.scanLine(y);
            for (int x = 0; x < source.width(); ++x) {
                *o++ = static_cast<std::uint8_t>(qBlue(in[x]));
                *o++ = static_cast<std::uint8_t>(qGreen(in[x]));
                *o++ = static_cast<std::uint8_t>(qRed(in[x]));
            }
        }
        return out;
    }
    default:
        return source.convertToFormat(QImage::Format_BGR888);
    }
}

QImage BitmapResize_Bilinear(const QImage& source, int Width, int Height)
{
    if (source.isNull() || Width < 1 || Height < 1)
        return {};
    // The sampler steps three bytes per pixel, so the source must be in this format before any row
    // reaches it.
    const QImage src = toBgr888(source);
    QImage result(Width, Height, QImage::Format_BGR888);
    // Either allocation can fail for a large picture; both are checked before the sampler divides
    // by the sizes or a row is touched.
    if (src.isNull() || result.isNull())
        return {};
    const BilinearSampler sampler(src.width(), src.height(), Width, Height);
    for (int iy = 0; iy < Height; ++iy) {
        sampler.sampleRow(iy, src.constScanLine(sampler.upperRow(iy)),
                          src.constScanLine(sampler.lowerRow(iy)), result.scanLine(iy));
    }
    return result;
}

} // namespace gallerio
