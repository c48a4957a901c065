// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/SheetBitmap.h"

#include "portable/LittleEndian.h"

#include <utility>

namespace gallerio
{

// Builds a BMP file in one byte array. The constructor writes the header fields in file order and
// makes the pixels white, putBgr and putRgb32 copy pictures over them at the places pixel gives,
// and take hands the array out. Drawing must come before take, as pixel points into that array.
SheetBitmap::SheetBitmap(int width, int height) : m_width(width), m_height(height)
{
    const std::uint32_t imageSize = std::uint32_t(width) * std::uint32_t(height) * 4;
    m_bytes.reserve(static_cast<qsizetype>(kHeaderSize) + imageSize);
    m_bytes.append("BM", 2);
    portable::appendLe32(m_bytes, kHeaderSize + imageSize);
    portable::appendLe32(m_bytes, 0); // reserved
    portable::appendLe32(m_bytes, kHeaderSize);
    portable::appendLe32(m_bytes, 40);
    portable::appendLe32(m_bytes, static_cast<std::uint32_t>(width));
    portable::appendLe32(m_bytes, static_cast<std::uint32_t>(height)); // positive: bottom-up
    portable::appendLe16(m_bytes, 1);                                  // planes
    portable::appendLe16(m_bytes, 32);
    portable::appendLe32(m_bytes, 0); // BI_RGB
    portable::appendLe32(m_bytes, imageSize);
    portable::appendLe32(m_bytes, 0); // pixels per metre, x and y: unspecified
    portable::appendLe32(m_bytes, 0);
    portable::appendLe32(m_bytes, 0); // colours used
    portable::appendLe32(m_bytes, 0); // colours important
    // resize does not set the bytes it adds, so the loop below has to write all four of each
    // pixel.
    m_bytes.resize(static_cast<qsizetype>(kHeaderSize) + imageSize);
    auto* p = reinterpret_cast<std::uint8_t*>(m_bytes.data()) + kHeaderSize;
    for (std::uint32_t i = 0; i < imageSize; i += 4) {
        p[i] = p[i + 1] = p[i + 2] = 0xff;
        p[i + 3] = 0;
    }
}

// In a sheet 4 wide and 3 high, (1, 0) lies (2 * 4 + 1) * 4 = 36 bytes after the header, at byte
// 90. x and y must lie inside the sheet.
std::uint8_t* SheetBitmap::pixel(int x, int y)
{
    return reinterpret_cast<std::uint8_t*>(m_bytes.data()) + kHeaderSize +
           (std::size_t(m_height - 1 - y) * std::size_t(m_width) + std::size_t(x)) * 4;
}

void SheetBitmap::putBgr(const QImage& picture, int left, int top)
{
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = picture.constScanLine(y);
        // Asked for anew on each row, as the next row down lies earlier in the array.
        std::uint8_t* out = pixel(left, top + y);
        for (int x = 0; x < picture.width(); ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
}

void SheetBitmap::putRgb32(const QImage& picture, int left, int top)
{
    for (int y = 0; y < picture.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        std::uint8_t* out = pixel(left, top + y);
        for (int x = 0; x < picture.width(); ++x, out += 4) {
            // qBlue and its like work on the pixel's value, so the order written is the same on
            // any byte order; out[3] keeps its 0.
            out[0] = static_cast<std::uint8_t>(qBlue(in[x]));
            out[1] = static_cast<std::uint8_t>(qGreen(in[x]));
            out[2] = static_cast<std::uint8_t>(qRed(in[x]));
        }
    }
}

QByteArray SheetBitmap::take()
{
    return std::move(m_bytes);
}

} // namespace gallerio
