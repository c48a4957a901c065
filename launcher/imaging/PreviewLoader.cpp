#include "launcher/imaging/PreviewLoader.h"

#include "launcher/imaging/JpegDecoder.h"
#include "launcher/imaging/PictureDecoder.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"

#include <array>

namespace gallerio
{

namespace
{

// Reduced by libjpeg's scaled IDCT as far as the result still covers the pane, then stretched;
// a full-size decode of a camera picture would cost many times more.
QImage loadJpeg(const QByteArray& data, const QString& path, QSize pane)
{
    JpegDecoder decoder(data, path);
    decoder.readHeader();
    int denominator = 1;
    if (pane.isValid() && !pane.isEmpty()) {
        for (int d : {8, 4, 2}) {
            int w = 0;
            int h = 0;
            decoder.outputSizeFor(d, w, h);
            if (w >= pane.width() && h >= pane.height()) {
                denominator = d;
                break;
            }
        }
    }
    jpeg_decompress_struct& info = decoder.info();
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(denominator);
    // Merged upsampling: a reduced picture stretched on the pane shows no difference, and the
    // reduced decodes lack the SIMD paths that make fancy upsampling cheap at full size.
    info.do_fancy_upsampling = FALSE;
    decoder.start(JpegDecoder::Output::Bgrx);
    QImage image(decoder.outputWidth(), decoder.outputHeight(), QImage::Format_RGB32);
    if (image.isNull())
        throw platform::FileError(PictureDecoder::tooLargeMessage(path));
    for (int y = 0; y < image.height(); ++y)
        decoder.readRow(image.scanLine(y));
    decoder.finish();
    return image;
}

QImage loadPicture(const platform::FileSystem& fs, const QString& path, QSize pane)
{
    const QByteArray data = fs.readFile(path);
    QImage image;
    switch (PictureDecoder::kindOf(path)) {
    case PictureDecoder::Kind::Jpeg:
        image = loadJpeg(data, path, pane);
        break;
    case PictureDecoder::Kind::Bmp:
        image = PictureDecoder::readBmp(data, path).convertToFormat(QImage::Format_RGB32);
        break;
    case PictureDecoder::Kind::Other:
        return {};
    }
    if (image.isNull() || !pane.isValid() || pane.isEmpty() || image.size() == pane)
        return image;
    return image.scaled(pane, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

QImage loadPreview(const platform::FileSystem& fs, const QString& ownerPath, QSize pane)
{
    static const std::array<QString, 6> kCandidates = {
        QStringLiteral(".BMP"),  QStringLiteral(".bmp"),  QStringLiteral(".JPG"),
        QStringLiteral(".jpeg"), QStringLiteral(".JPEG"), QStringLiteral(".jpeg")};
    // Every candidate that loads replaces the one before, so the last one that loads wins:
    // trying them from the end and stopping at the first that loads shows the same picture
    // without decoding the ones it would replace.
    QString tried;
    for (auto it = kCandidates.rbegin(); it != kCandidates.rend(); ++it) {
        const QString path = platform::replaceExtension(ownerPath, *it);
        if (!fs.fileExists(path))
            continue;
        const QString real = fs.resolve(path);
        if (real == tried) // the same file under another spelling
            continue;
        tried = real;
        try {
            QImage image = loadPicture(fs, path, pane);
            if (!image.isNull())
                return image;
        } catch (const platform::FileError&) {
            // a damaged candidate is passed over; an earlier one may still show
        }
    }
    return {};
}

} // namespace gallerio
