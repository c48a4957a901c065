// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/RegionSaver.h"

#include "portable/LittleEndian.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <jpeglib.h>
#include <stdexcept>

namespace gallerio
{

namespace
{

// Picks BMP or JPEG from a path's extension, encodes the picture in memory in that form and hands
// the bytes to a FileSystem. saveRegion drives it: regionFormatOf chooses the format, then
// encodeBmp24 or encodeJpeg builds the file's bytes. For JPEG, a libjpeg error jumps from
// jpegErrorExit back into compressRgb, which reports it as false with a message, and encodeJpeg
// turns that into an exception.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo)
{
    // The cast holds only because mgr is the first member of JpegError, so that both share one
    // address; keep it first.
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Kept free of objects with destructors: longjmp skips them.
bool compressRgb(const uchar* pixels, int width, int height, qsizetype stride, int quality,
                 unsigned char** buffer, unsigned long* size, char* message)
{
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.message[0] = '\0';
    // setjmp gives 0 when it is armed here and 1 when jpegErrorExit jumps back, so the body runs
    // only after a libjpeg error.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        // A message cut to the buffer is still the message; nothing to do about a short one.
        static_cast<void>(std::snprintf(message, JMSG_LENGTH_MAX, "%s", err.message));
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, buffer, size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set before them; they also set a quality of
    // their own, so ours comes after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Steps by stride and not by width * 3, since QImage may pad its rows.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

RegionFormat regionFormatOf(const QString& path)
{
    // Cutting off the folders first keeps a dot in one of them from counting: "/a.bmp/cat" has no
    // extension.
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return RegionFormat::None;
    const QString ext = name.mid(dot).toLower();
    if (ext == QLatin1String(".bmp"))
        return RegionFormat::Bmp;
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return RegionFormat::Jpeg;
    return RegionFormat::None;
}

QByteArray encodeBmp24(const QImage& image)
{
    // Format_BGR888 has the byte order of a BMP's pixels, so the rows can be copied whole below.
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    const int width = bgr.width();
    const int height = bgr.height();
    // Rounds up to a multiple of four: width 5 gives (15 + 3) & ~3 = 16, while width 4 stays at
    // 12.
    const qsizetype rowBytes = (qsizetype(width) * 3 + 3) & ~qsizetype(3);
    const qsizetype imageBytes = rowBytes * height;
    constexpr int headerBytes = 14 + 40;
    QByteArray out(headerBytes + imageBytes, '\0');
    out[0] = 'B';
    out[1] = 'M';
    portable::putLe32(out.data() + 2, static_cast<quint32>(headerBytes + imageBytes));
    portable::putLe32(out.data() + 10, headerBytes);
    portable::putLe32(out.data() + 14, 40);
    portable::putLe32(out.data() + 18, static_cast<quint32>(width));
    portable::putLe32(out.data() + 22, static_cast<quint32>(height)); // positive: rows bottom-up
    portable::putLe16(out.data() + 26, 1);
    portable::putLe16(out.data() + 28, 24);
    portable::putLe32(out.data() + 30, 0); // BI_RGB
    portable::putLe32(out.data() + 34, static_cast<quint32>(imageBytes));
    for (int y = 0; y < height; ++y) {
        // The picture's top row goes last in the file: with height 3, row 0 starts two rows after
        // the header.
        char* row = out.data() + headerBytes + rowBytes * (height - 1 - y);
        std::memcpy(row, bgr.constScanLine(y), size_t(width) * 3);
    }
    return out;
}

QByteArray encodeJpeg(const QImage& image, int quality)
{
    if (image.isNull())
        throw std::runtime_error("JPEG: empty picture");
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = compressRgb(rgb.constBits(), rgb.width(), rgb.height(), rgb.bytesPerLine(),
                                quality, &buffer, &size, message);
    QByteArray out;
    if (ok)
        out = QByteArray(reinterpret_cast<const char*>(buffer), qsizetype(size));
    // On success the bytes are already copied into out; libjpeg allocates its block with malloc,
    // so free releases it and not delete.
    std::free(buffer);
    if (!ok)
        throw std::runtime_error(std::string("JPEG: ") + message);
    return out;
}

bool saveRegion(platform::FileSystem& files, const QString& path, const QImage& region)
{
    switch (regionFormatOf(path)) {
    case RegionFormat::Bmp:
        try {
            // The encoding stands inside the try as well, so its exceptions also end in false.
            files.writeFile(path, encodeBmp24(region));
            return true;
        } catch (const std::exception&) {
            // A BMP capture is an optional write: its failure is dropped without a message.
        }
        return false;
    case RegionFormat::Jpeg:
        // Here exceptions from the encoder and from writeFile both reach the caller.
        files.writeFile(path, encodeJpeg(region, 100));
        return true;
    case RegionFormat::None:
        break;
    }
    return false;
}

} // namespace gallerio
