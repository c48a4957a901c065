// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/BilinearSampler.h"

#include "launcher/imaging/BitmapResize.h"

namespace gallerio
{

namespace
{

// Truncation toward zero, raised to 0; the upper neighbour pairs with itself on the last line.
void neighbours(double pos, int srcSize, int& i0, int& i1)
{
    i0 = static_cast<int>(pos);
    if (i0 < 0)
        i0 = 0;
    i1 = i0 + 1;
    if (i1 > srcSize - 1)
        i1 = i0;
}

} // namespace

BilinearSampler::BilinearSampler(int srcWidth, int srcHeight, int width, int height)
    : m_width(width), m_height(height)
{
    // The step is source size over output size, so output 0 reads source 0 and the last output
    // pixel can fall short of the last source pixel: 4 columns to 2 give a step of 2 and read
    // columns 0 and 2. Both output sizes must be at least 1.
    const double wfactor = static_cast<double>(srcWidth) / width;
    const double hfactor = static_cast<double>(srcHeight) / height;
    m_columns.reserve(static_cast<std::size_t>(width));
    for (int ix = 0; ix < width; ++ix) {
        const double xx = ix * wfactor;
        int x0 = 0;
        int x1 = 0;
        neighbours(xx, srcWidth, x0, x1);
        const double xRatio1 = xx - x0;
        // Offsets are in bytes, three per pixel. From 2 columns to 4, ix 1 lies at 0.5 and mixes
        // offsets 0 and 3 half and half; ix 3 lies at 1.5, where both taps are offset 3 and the
        // weights still add up to 1.
        m_columns.push_back({x0 * 3, x1 * 3, 1 - xRatio1, xRatio1});
    }
    m_rows.reserve(static_cast<std::size_t>(height));
    for (int iy = 0; iy < height; ++iy) {
        const double yy = iy * hfactor;
        int y0 = 0;
        int y1 = 0;
        neighbours(yy, srcHeight, y0, y1);
        const double yRatio1 = yy - y0;
        m_rows.push_back({y0, y1, 1 - yRatio1, yRatio1});
    }
}

void BilinearSampler::sampleRow(int iy, const std::uint8_t* upper, const std::uint8_t* lower,
                                std::uint8_t* out) const
{
    const RowTap& row = m_rows[static_cast<std::size_t>(iy)];
    for (const Tap& tap : m_columns) {
        for (int c = 0; c < 3; ++c) {
            // Mixes along each row first, then between the rows, in doubles throughout, so
            // rounding happens once per byte.
            const double v1 = upper[tap.i0 + c] * tap.ratio0 + upper[tap.i1 + c] * tap.ratio1;
            const double v2 = lower[tap.i0 + c] * tap.ratio0 + lower[tap.i1 + c] * tap.ratio1;
            *out++ = SetByte(v1 * row.ratio0 + v2 * row.ratio1);
        }
    }
}

} // namespace gallerio
