// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Test and benchmark pictures made with libjpeg's compressor, so that every sampling layout
// and both coding modes can be produced on demand.

#include <QByteArray>
#include <QImage>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <vector>

namespace imaging_test
{

struct JpegOptions {
    int h = 2; // luminance sampling factors: 2,2 is 4:2:0; 2,1 is 4:2:2; 1,2 is 4:4:0;
    int v = 2; // 1,1 is 4:4:4; 4,1 is 4:1:1
    bool grey = false;
    bool progressive = false;
    bool cmyk = false;
    int quality = 90;
    int restartRows = 0;
    int chromaH = 1; // chroma factors; above 1 they give layouts whose rows need no
    int chromaV = 1; // upsampling but come in groups of several rows
};

// Encodes picture (any format; read as RGB) as a JPEG.
inline QByteArray encodeJpeg(const QImage& picture, const JpegOptions& o = {})
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(rgb.width());
    info.image_height = static_cast<JDIMENSION>(rgb.height());
    info.input_components = o.cmyk ? 4 : o.grey ? 1 : 3;
    info.in_color_space = o.cmyk ? JCS_CMYK : o.grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, o.quality, TRUE);
    if (!o.cmyk) {
        info.comp_info[0].h_samp_factor = o.h;
        info.comp_info[0].v_samp_factor = o.v;
        for (int c = 1; c < info.num_components; ++c) {
            info.comp_info[c].h_samp_factor = o.chromaH;
            info.comp_info[c].v_samp_factor = o.chromaV;
        }
    }
    info.restart_in_rows = o.restartRows;
    if (o.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(rgb.width()) * 4);
    while (info.next_scanline < info.image_height) {
        const std::uint8_t* in = rgb.constScanLine(static_cast<int>(info.next_scanline));
        for (int x = 0; x < rgb.width(); ++x) {
            const std::uint8_t r = in[3 * x], g = in[3 * x + 1], b = in[3 * x + 2];
            if (o.cmyk) {
                row[4 * x] = 255 - r;
                row[4 * x + 1] = 255 - g;
                row[4 * x + 2] = 255 - b;
                row[4 * x + 3] = static_cast<std::uint8_t>(x * 7);
            } else if (o.grey) {
                row[x] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
            } else {
                row[3 * x] = r;
                row[3 * x + 1] = g;
                row[3 * x + 2] = b;
            }
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    QByteArray out(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// A picture with detail everywhere, coded by libjpeg at quality 85 in about 1.5 bits a pixel
// like a photograph (noiseBits 3; more noise, more bits): gradients, waves, rings, tiles with
// sharp edges and a little noise.
inline QImage detailedPicture(int width, int height, std::uint32_t seed = 1, int noiseBits = 3)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::uint32_t state = seed * 2654435761u + 1;
    std::vector<double> wave(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        wave[static_cast<std::size_t>(x)] = std::sin(x / 9.0 + seed);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double rowWave = std::sin(y / 13.0);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = noiseBits > 0 ? static_cast<int>(state >> (32 - noiseBits)) : 0;
            const int dx = x - width / 3;
            const int dy = y - height / 2;
            const int ring = static_cast<int>(std::sqrt(double(dx * dx + dy * dy)) / 19) & 1;
            const int r = (x * 255 / std::max(1, width - 1) + noise) & 0xff;
            const int g = 120 + static_cast<int>(50 * wave[static_cast<std::size_t>(x)] * rowWave) +
                          (ring ? 30 : 0) + noise;
            const int b = (y * 255 / std::max(1, height - 1) + ((x / 29 ^ y / 29) & 15)) & 0xff;
            row[x] = qRgb(r, g & 0xff, b);
        }
    }
    return image;
}

} // namespace imaging_test
