// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace gallerio
{

// The sheet is built in its file form, a 32-bit, uncompressed, bottom-up Windows BMP, so that it
// is held once. The fourth byte of each pixel is 0, as a screen-compatible bitmap saves it.
class SheetBitmap
{
public:
    // All white.
    SheetBitmap(int width, int height);

    // Row y counted from the top, as the sheet is laid out.
    std::uint8_t* pixel(int x, int y);

    // Copies a Format_BGR888 picture to (left, top).
    void putBgr(const QImage& picture, int left, int top);
    // Copies a Format_RGB32 picture to (left, top).
    void putRgb32(const QImage& picture, int left, int top);

    // The file's bytes; the sheet is empty afterwards.
    QByteArray take();

private:
    static constexpr std::uint32_t kHeaderSize = 54;
    int m_width;
    int m_height;
    QByteArray m_bytes;
};

} // namespace gallerio
