// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/JpegDecoder.h"

#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/PictureLimits.h"
#include "platform/FileError.h"

namespace gallerio
{

namespace
{

// A bit-flipped progressive file can announce an endless row of scans; real files have a few
// dozen at most.
constexpr int kMaxScans = 1000;

void errorExit(j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegDecoder::ErrorManager*>(info->err);
    std::longjmp(error->jump, 1);
}

// Data that is cut short or damaged is a damaged picture, not a grey-filled one; warnings about
// headers that decode correctly anyway are let through.
void emitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto* error = reinterpret_cast<JpegDecoder::ErrorManager*>(info->err);
    switch (error->pub.msg_code) {
    case JWRN_JFIF_MAJOR:
    case JWRN_ADOBE_XFORM:
    case JWRN_BOGUS_ICC:
    case JWRN_EXTRANEOUS_DATA:
    case JWRN_TOO_MUCH_DATA:
        ++error->pub.num_warnings;
        return;
    default:
        std::longjmp(error->jump, 1);
    }
}

void outputMessage(j_common_ptr) {}

void progressMonitor(j_common_ptr info)
{
    if (info->is_decompressor == 0)
        return;
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    auto* error = reinterpret_cast<JpegDecoder::ErrorManager*>(info->err);
    if (d->input_scan_number > kMaxScans ||
        (error->cancelled && error->cancelled->load(std::memory_order_relaxed)))
        std::longjmp(error->jump, 1);
}

} // namespace

// setjmp must sit in the frame that calls libjpeg; nothing with a destructor lives between it
// and the libjpeg calls, so the jump skips no C++ clean-up.
#define JPEG_GUARD()                                                                               \
    if (setjmp(m_error.jump) != 0)                                                                 \
    fail()

JpegDecoder::JpegDecoder(const QByteArray& data, const QString& path) : m_data(data), m_path(path)
{
    m_info.err = jpeg_std_error(&m_error.pub);
    m_error.pub.error_exit = errorExit;
    m_error.pub.emit_message = emitMessage;
    m_error.pub.output_message = outputMessage;
    m_progress.progress_monitor = progressMonitor;
    JPEG_GUARD();
    jpeg_create_decompress(&m_info);
    m_info.progress = &m_progress;
}

JpegDecoder::~JpegDecoder()
{
    jpeg_destroy_decompress(&m_info);
}

void JpegDecoder::fail()
{
    throw platform::FileError(PictureDecoder::damagedMessage(m_path));
}

void JpegDecoder::readHeader()
{
    if (m_data.isEmpty())
        fail();
    JPEG_GUARD();
    jpeg_mem_src(&m_info, reinterpret_cast<const unsigned char*>(m_data.constData()),
                 static_cast<unsigned long>(m_data.size()));
    jpeg_read_header(&m_info, TRUE);
    const std::int64_t pixels = std::int64_t(m_info.image_width) * m_info.image_height;
    if (pixels > kMaxPicturePixels)
        throw platform::FileError(PictureDecoder::tooLargeMessage(m_path));
    if (pixels == 0)
        fail();
}

void JpegDecoder::start(Output output)
{
    m_output = output;
    m_cmyk = m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK;
    // Adobe's CMYK files store inverted values.
    m_invertedCmyk = m_cmyk && m_info.saw_Adobe_marker;
    if (m_cmyk)
        m_info.out_color_space = JCS_CMYK;
    else
        m_info.out_color_space = output == Output::Bgr ? JCS_EXT_BGR : JCS_EXT_BGRX;
    JPEG_GUARD();
    jpeg_start_decompress(&m_info);
    m_scratch.resize(std::size_t(m_info.output_width) * 4);
}

void JpegDecoder::convertCmyk(const std::uint8_t* cmyk, std::uint8_t* out) const
{
    const int w = outputWidth();
    for (int x = 0; x < w; ++x, cmyk += 4) {
        int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!m_invertedCmyk) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        *out++ = static_cast<std::uint8_t>(y * k / 255);
        *out++ = static_cast<std::uint8_t>(m * k / 255);
        *out++ = static_cast<std::uint8_t>(c * k / 255);
        if (m_output == Output::Bgrx)
            *out++ = 0xff;
    }
}

void JpegDecoder::readRow(std::uint8_t* row)
{
    if (!m_cmyk) {
        readRaw(row);
        return;
    }
    readRaw(m_scratch.data());
    convertCmyk(m_scratch.data(), row);
}

void JpegDecoder::skipTo(int row)
{
    // libjpeg-turbo 2.1 can return wrong rows after a skip that does not start on a row-group
    // boundary: read up to the boundary first.
    const int group = m_info.max_v_samp_factor;
    while (nextRow() < row && nextRow() % group != 0)
        readRaw(m_scratch.data());
    if (nextRow() < row)
        skipRaw(static_cast<JDIMENSION>(row - nextRow()));
}

void JpegDecoder::readRaw(std::uint8_t* row)
{
    JPEG_GUARD();
    JSAMPROW target = row;
    if (jpeg_read_scanlines(&m_info, &target, 1) != 1)
        fail();
}

void JpegDecoder::skipRaw(JDIMENSION count)
{
    JPEG_GUARD();
    if (jpeg_skip_scanlines(&m_info, count) != count)
        fail();
}

void JpegDecoder::finishAfterSkipping()
{
    const int last = outputHeight() - 1;
    if (nextRow() <= last) {
        skipTo(last);
        readRow(m_scratch.data());
    }
    finish();
}

void JpegDecoder::finish()
{
    JPEG_GUARD();
    jpeg_finish_decompress(&m_info);
}

} // namespace gallerio
