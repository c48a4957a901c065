// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <vector>

namespace gallerio
{

// One JPEG decompression over bytes in memory, through libjpeg. Every libjpeg failure, and every
// warning that the data is corrupt, ends in platform::FileError naming the file: libjpeg's own
// error handler would end the process.
class JpegDecoder
{
public:
    // How rows come out: packed blue, green, red (Format_BGR888) or blue, green, red, pad
    // (Format_RGB32).
    enum class Output { Bgr, Bgrx };

    JpegDecoder(const QByteArray& data, const QString& path);
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // A decode on a worker thread is abandoned (FileError) soon after *cancelled becomes true.
    void setCancelFlag(const std::atomic_bool* cancelled) { m_error.cancelled = cancelled; }

    // Reads the header; declines pictures above kMaxPicturePixels.
    void readHeader();
    int width() const { return static_cast<int>(m_info.image_width); }
    int height() const { return static_cast<int>(m_info.image_height); }

    // Decoding parameters may be set here between readHeader and start.
    jpeg_decompress_struct& info() { return m_info; }

    void start(Output output);
    int outputWidth() const { return static_cast<int>(m_info.output_width); }
    int outputHeight() const { return static_cast<int>(m_info.output_height); }
    int nextRow() const { return static_cast<int>(m_info.output_scanline); }

    void readRow(std::uint8_t* row);
    // Moves to output row `row` (>= nextRow()) without producing the rows between.
    void skipTo(int row);
    // Skips to the last row and reads it, then reads to the end of the data, so that damage
    // after the rows read is found as in a full decode.
    void finishAfterSkipping();
    void finish();

    struct ErrorManager {
        jpeg_error_mgr pub;
        std::jmp_buf jump;
        const std::atomic_bool* cancelled = nullptr;
    };

private:
    [[noreturn]] void fail();
    void readRaw(std::uint8_t* row);
    void skipRaw(JDIMENSION count);
    void convertCmyk(const std::uint8_t* cmyk, std::uint8_t* out) const;

    jpeg_decompress_struct m_info{};
    ErrorManager m_error{};
    jpeg_progress_mgr m_progress{};
    QByteArray m_data;
    QString m_path;
    Output m_output = Output::Bgr;
    bool m_cmyk = false;
    bool m_invertedCmyk = false;
    std::vector<std::uint8_t> m_scratch; // rows read only to be dropped, and CMYK rows
};

} // namespace gallerio
