// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers shared by the imaging tests and benchmarks: a file writer, a picture's BMP bytes
// and a reader of the 32-bit BMP sheets the library writes; field readers come from the test
// support.

#include "tests/support/Fixtures.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cstdlib>

#include <cstdint>

namespace imaging_test
{

using testing_support::le16;
using testing_support::le32;

// The imaging benchmarks write their pictures with this too, and they do not link the tests'
// support library (it brings the tests' main).
// A picture of one colour.
inline QImage plain(QRgb colour, int w = 64, int h = 48)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

inline void writeBytes(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write test file");
    file.write(data);
}

inline QByteArray bmpBytes(const QImage& picture)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return out;
}

// Pixels of a 223-wide, 32-bit, bottom-up BMP: the four bytes of (x, y), y counted from the top.
struct Sheet32 {
    QByteArray bytes;
    int width() const { return static_cast<int>(le32(bytes, 18)); }
    int height() const { return static_cast<int>(le32(bytes, 22)); }
    const std::uint8_t* pixel(int x, int y) const
    {
        const int row = height() - 1 - y;
        return reinterpret_cast<const std::uint8_t*>(bytes.constData()) + 54 +
               (row * width() + x) * 4;
    }
};

// The largest difference of one colour channel between two pictures of the same size.
inline int maxChannelDifference(const QImage& a, const QImage& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace imaging_test
