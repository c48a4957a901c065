// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PictureVetting.h"

#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/PictureLimits.h"
#include "platform/FileSystem.h"
#include "portable/LittleEndian.h"

#include <algorithm>
#include <cstdint>

namespace gallerio
{

namespace
{

using Reader = platform::FileReadView::Reader;

// Width times height from a JPEG's frame header, found by walking the marker segments.
std::optional<std::int64_t> jpegPixels(const Reader& file, qint64 size)
{
    unsigned char b[8];
    if (!file.readAt(b, 2, 0) || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    qint64 at = 2;
    for (int segment = 0; segment < 1000 && at + 4 <= size; ++segment) {
        if (!file.readAt(b, 2, at) || b[0] != 0xFF)
            return std::nullopt;
        const unsigned marker = b[1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) // no frame before the scan
            return std::nullopt;
        if (!file.readAt(b, 2, at + 2))
            return std::nullopt;
        const int length = (b[0] << 8) | b[1];
        if (length < 2)
            return std::nullopt;
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!file.readAt(b, 5, at + 4))
                return std::nullopt;
            return std::int64_t((b[1] << 8) | b[2]) * ((b[3] << 8) | b[4]);
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<std::int64_t> bmpPixels(const Reader& file)
{
    unsigned char b[26];
    if (!file.readAt(b, sizeof b, 0) || b[0] != 'B' || b[1] != 'M')
        return std::nullopt;
    using portable::getLe16;
    using portable::getLe32;
    const std::uint32_t header = getLe32(b + 14);
    if (header == 12) // OS/2 core header: 16-bit sizes
        return std::int64_t(getLe16(b + 18)) * getLe16(b + 20);
    if (header < 40)
        return std::nullopt;
    // Signed: a negative height is a picture stored top row first.
    const std::int64_t w = static_cast<std::int32_t>(getLe32(b + 18));
    const std::int64_t h = static_cast<std::int32_t>(getLe32(b + 22));
    return (w < 0 ? -w : w) * (h < 0 ? -h : h);
}

std::uint32_t be32(const QByteArray& d, qsizetype at)
{
    return std::uint32_t(std::uint8_t(d[at])) << 24 | std::uint32_t(std::uint8_t(d[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(d[at + 2])) << 8 | std::uint32_t(std::uint8_t(d[at + 3]));
}

} // namespace

PngLayout pngLayout(const QByteArray& png)
{
    // Every chunk is walked to IEND before a decoder sees the bytes: a length that runs past the
    // end of the file makes libpng ask for that many bytes (a damaged entry of a few hundred
    // bytes asked for 2 GB), and a header above our sizes would make Qt allocate its pixels.
    PngLayout entry;
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return entry;
    bool pixelsSeen = false;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qint64 length = be32(png, at);
        if (length > png.size() - at - 12)
            return {};
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray body = png.mid(at + 8, length);
        if (at == 8) {
            if (type != "IHDR" || length != 13)
                return {};
            entry.width = qint64(be32(body, 0));
            entry.height = qint64(be32(body, 4));
        } else if (type == "IHDR") {
            return {};
        }
        if (type == "IEND") {
            entry.whole = pixelsSeen;
            return entry;
        }
        if (type == "IDAT")
            pixelsSeen = true;
        // Only the texts before the pixels: they are where the cache's writers put them.
        if (type == "tEXt" && !pixelsSeen) {
            const qsizetype zero = body.indexOf('\0');
            if (zero > 0)
                entry.texts.insert(body.left(zero), body.mid(zero + 1));
        }
        at += 12 + length;
    }
    return {};
}

bool fitForDecoder(const Reader& file, const QString& path)
{
    const platform::FileStamp st = file.stamp();
    if (!st.regular || st.size <= 0 || st.size > platform::FileSystem::kDefaultReadLimit)
        return false;
    std::optional<std::int64_t> pixels;
    switch (PictureDecoder::kindOf(path)) {
    case PictureDecoder::Kind::Jpeg:
        pixels = jpegPixels(file, st.size);
        break;
    case PictureDecoder::Kind::Bmp:
        pixels = bmpPixels(file);
        break;
    case PictureDecoder::Kind::Other:
        break;
    }
    return pixels && *pixels > 0 && *pixels <= kMaxPicturePixels;
}

bool fitForDecoder(const platform::FileReadView& view, const QString& path)
{
    const std::unique_ptr<Reader> file = view.open(path);
    return file && fitForDecoder(*file, path);
}

std::optional<platform::FileStamp> readWhole(const Reader& file, QByteArray& data,
                                             const std::atomic_bool* cancelled)
{
    const platform::FileStamp before = file.stamp();
    if (!before.regular || before.size > platform::FileSystem::kDefaultReadLimit)
        return std::nullopt;
    data.resize(static_cast<qsizetype>(before.size));
    constexpr qsizetype kChunk = 1 << 20;
    for (qsizetype done = 0; done < data.size();) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return std::nullopt;
        const qsizetype n = std::min(kChunk, data.size() - done);
        // A short read means the file shrank: its stamp is no longer this one.
        if (!file.readAt(data.data() + done, static_cast<std::size_t>(n), done))
            return std::nullopt;
        done += n;
    }
    if (file.stamp() != before)
        return std::nullopt;
    return before;
}

} // namespace gallerio
