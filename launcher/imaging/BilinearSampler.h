// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <vector>

namespace gallerio
{

// The sampling arithmetic of BitmapResize_Bilinear, written once: it serves the whole bitmap
// and the picture-library sheet, which hands over only the two source rows each output row
// reads. Rows are packed blue, green, red bytes.
class BilinearSampler
{
public:
    BilinearSampler(int srcWidth, int srcHeight, int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Source rows that output row iy reads (y1 == y0 on the last source row).
    int upperRow(int iy) const { return m_rows[static_cast<std::size_t>(iy)].y0; }
    int lowerRow(int iy) const { return m_rows[static_cast<std::size_t>(iy)].y1; }

    // Computes output row iy from its source rows upper (y0) and lower (y1).
    void sampleRow(int iy, const std::uint8_t* upper, const std::uint8_t* lower,
                   std::uint8_t* out) const;

private:
    struct Tap {
        int i0;
        int i1;
        double ratio0;
        double ratio1;
    };
    struct RowTap {
        int y0;
        int y1;
        double ratio0;
        double ratio1;
    };
    int m_width;
    int m_height;
    std::vector<Tap> m_columns; // byte offsets of x0 and x1
    std::vector<RowTap> m_rows;
};

} // namespace gallerio
