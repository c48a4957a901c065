// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PictureDecoder.h"

#include "launcher/imaging/BitmapResize.h"
#include "launcher/imaging/JpegDecoder.h"
#include "launcher/imaging/PictureLimits.h"
#include "platform/FileError.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>

namespace gallerio
{

// Turns the bytes of a picture file into pixels, with the decoder chosen by the name's extension
// and not by the content. decodeFullSize gives BGR888 for both kinds: JPEG rows are decoded
// straight into the image, while a BMP goes through readBmp and is converted afterwards. A picture
// that fails here ends in a platform::FileError with the damaged or the too-large message, so
// callers get no null image.
PictureDecoder::Kind PictureDecoder::kindOf(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive) ||
        fileName.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
        return Kind::Jpeg;
    if (fileName.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive))
        return Kind::Bmp;
    return Kind::Other;
}

QString PictureDecoder::damagedMessage(const QString& path)
{
    return QStringLiteral("画像ファイル %1 は壊れているか、画像ではありません。")
        .arg(QDir::toNativeSeparators(path));
}

QString PictureDecoder::tooLargeMessage(const QString& path)
{
    return QStringLiteral("画像ファイル %1 は大きすぎて読み込めません。")
        .arg(QDir::toNativeSeparators(path));
}

QImage PictureDecoder::readBmp(const QByteArray& data, const QString& path)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAutoTransform(false);
    // The header's size, checked before the reader allocates the pixels.
    const QSize size = reader.size();
    // A header the reader cannot make sense of gives an invalid size; a zero width or height
    // counts as damaged too.
    if (!size.isValid() || size.isEmpty())
        throw platform::FileError(damagedMessage(path));
    // Multiplied in 64 bits, since 65536 x 65536 no longer fits an int. Exactly kMaxPicturePixels
    // still passes.
    if (std::int64_t(size.width()) * size.height() > kMaxPicturePixels)
        throw platform::FileError(tooLargeMessage(path));
    QImage image = reader.read();
    if (image.isNull())
        throw platform::FileError(damagedMessage(path));
    return image;
}

QImage PictureDecoder::decodeFullSize(const QByteArray& data, Kind kind, const QString& path)
{
    switch (kind) {
    case Kind::Jpeg: {
        JpegDecoder decoder(data, path);
        decoder.readHeader();
        decoder.start(JpegDecoder::Output::Bgr);
        QImage image(decoder.outputWidth(), decoder.outputHeight(), QImage::Format_BGR888);
        // A null image has no rows to write into, so this comes before the first scanLine.
        if (image.isNull())
            throw platform::FileError(tooLargeMessage(path));
        for (int y = 0; y < image.height(); ++y)
            decoder.readRow(image.scanLine(y));
        decoder.finish();
        return image;
    }
    case Kind::Bmp: {
        // Damaged data has already thrown in readBmp, so a null image here comes from the
        // conversion.
        QImage image = toBgr888(readBmp(data, path));
        if (image.isNull())
            throw platform::FileError(tooLargeMessage(path));
        return image;
    }
    case Kind::Other:
        break;
    }
    throw platform::FileError(damagedMessage(path));
}

} // namespace gallerio
