// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>

#include <cstdint>

namespace gallerio
{

// aValue rounded to the nearest integer (halves to even), clamped to 0..255. NaN gives 0.
std::uint8_t SetByte(double aValue);

// A new Width x Height picture in QImage::Format_BGR888 (bytes blue, green, red), scaled by
// bilinear interpolation aligned at the top-left corner. Any source format is read as its 24-bit
// colours; alpha is ignored. The source is not changed. A null source or a Width or Height below
// 1 gives a null QImage.
QImage BitmapResize_Bilinear(const QImage& source, int Width, int Height);

// source as packed blue, green, red bytes (Format_BGR888); 32-bit pixels keep their colour bytes
// whatever their alpha byte says. A null image when memory runs out.
QImage toBgr888(const QImage& source);

} // namespace gallerio
