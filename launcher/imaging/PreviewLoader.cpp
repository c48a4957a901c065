// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PreviewLoader.h"

#include "launcher/imaging/JpegDecoder.h"
#include "launcher/imaging/PictureDecoder.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace gallerio
{

namespace
{

// The size a picture of size is shown at within a square of edge: its proportions kept, never
// enlarged.
QSize fittedSize(QSize size, int edge)
{
    if (size.width() <= edge && size.height() <= edge)
        return size;
    return size.scaled(edge, edge, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

// Reduced by libjpeg's scaled IDCT, in eighths, as far as the result still covers the pane (or,
// with fitEdge, the picture fitted within a square of that edge), then stretched; a full-size
// decode of a camera picture would cost many times more, and even a class's 640 x 480 drawing is
// decoded at 5/8 for the pane in less than half the time and memory.
QImage loadJpeg(const QByteArray& data, const QString& path, QSize pane,
                const std::atomic_bool* cancelled, int fitEdge = 0)
{
    JpegDecoder decoder(data, path);
    decoder.setCancelFlag(cancelled);
    decoder.readHeader();
    if (fitEdge > 0)
        pane = fittedSize(QSize(decoder.width(), decoder.height()), fitEdge);
    const int eighths = jpegEighthsCovering(QSize(decoder.width(), decoder.height()), pane);
    jpeg_decompress_struct& info = decoder.info();
    info.scale_num = static_cast<unsigned int>(eighths);
    info.scale_denom = 8;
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

const std::array<QString, 6>& candidateExtensions()
{
    static const std::array<QString, 6> kCandidates = {
        QStringLiteral(".BMP"),  QStringLiteral(".bmp"),  QStringLiteral(".JPG"),
        QStringLiteral(".jpeg"), QStringLiteral(".JPEG"), QStringLiteral(".jpeg")};
    return kCandidates;
}

// A JPEG reduced in the decoder towards pane or edge, or a BMP whole; a null image for any
// other kind.
QImage decodeByKind(const QByteArray& data, const QString& path, QSize pane,
                    const std::atomic_bool* cancelled, int edge)
{
    switch (PictureDecoder::kindOf(path)) {
    case PictureDecoder::Kind::Jpeg:
        return loadJpeg(data, path, pane, cancelled, edge);
    case PictureDecoder::Kind::Bmp:
        return PictureDecoder::readBmp(data, path).convertToFormat(QImage::Format_RGB32);
    case PictureDecoder::Kind::Other:
        break;
    }
    return {};
}

} // namespace

int jpegEighthsCovering(QSize picture, QSize cover)
{
    if (!cover.isValid() || cover.isEmpty())
        return 8;
    for (int m = 1; m < 8; ++m) {
        // ceil(size * m / 8), as libjpeg's scaled IDCTs produce it
        const qint64 w = (qint64(picture.width()) * m + 7) / 8;
        const qint64 h = (qint64(picture.height()) * m + 7) / 8;
        if (w >= cover.width() && h >= cover.height())
            return m;
    }
    return 8;
}

QImage decodePreview(const QByteArray& data, const QString& path, QSize pane,
                     const std::atomic_bool* cancelled)
{
    const QImage image = decodeByKind(data, path, pane, cancelled, 0);
    if (image.isNull() || !pane.isValid() || pane.isEmpty() || image.size() == pane)
        return image;
    return image.scaled(pane, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage decodeTile(const QByteArray& data, const QString& path, int edge,
                  const std::atomic_bool* cancelled)
{
    const QImage image = decodeByKind(data, path, {}, cancelled, edge);
    if (image.isNull())
        return image;
    const QSize fitted = fittedSize(image.size(), edge);
    if (fitted == image.size())
        return image;
    return image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QStringList previewCandidates(const QString& ownerPath,
                              const std::function<QString(const QString&)>& existing)
{
    // Every candidate that loads replaces the one before, so the last one that loads wins:
    // trying them from the end and stopping at the first that loads shows the same picture
    // without decoding the ones it would replace.
    const auto& candidates = candidateExtensions();
    QStringList found;
    // Names are matched without regard to case: an extension that found nothing finds nothing
    // in another spelling either, and is not looked up again (a round trip on a file server).
    QStringList nothing;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
        const QString folded = it->toCaseFolded();
        if (nothing.contains(folded))
            continue;
        const QString real = existing(platform::replaceExtension(ownerPath, *it));
        if (real.isEmpty())
            nothing << folded;
        else if (!found.contains(real)) // the same file under another spelling
            found << real;
    }
    return found;
}

QStringList previewCandidates(const platform::FileSystem& fs, const QString& ownerPath)
{
    return previewCandidates(ownerPath, [&](const QString& path) {
        return fs.fileExists(path) ? fs.resolve(path) : QString();
    });
}

std::optional<QImage>
firstPicture(const QStringList& candidates,
             const std::function<std::optional<QImage>(const QString& path)>& tryOne)
{
    for (const QString& path : candidates) {
        std::optional<QImage> image;
        try {
            image = tryOne(path);
        } catch (const platform::FileError&) {
            image = QImage();
        }
        if (!image)
            return std::nullopt;
        if (!image->isNull())
            return image;
    }
    return QImage();
}

QImage loadPreview(const platform::FileSystem& fs, const QString& ownerPath, QSize pane)
{
    return firstPicture(previewCandidates(fs, ownerPath),
                        [&](const QString& path) -> std::optional<QImage> {
                            return decodePreview(fs.readFile(path), path, pane);
                        })
        .value_or(QImage());
}

bool isPreviewCandidate(const QString& ownerPath, const QString& picturePath)
{
    if (ownerPath.isEmpty() || picturePath.isEmpty() ||
        PictureDecoder::kindOf(picturePath) == PictureDecoder::Kind::Other)
        return false;
    const QFileInfo owner(QDir::fromNativeSeparators(ownerPath));
    const QFileInfo picture(QDir::fromNativeSeparators(picturePath));
    return QDir::cleanPath(owner.absolutePath()) == QDir::cleanPath(picture.absolutePath()) &&
           owner.completeBaseName().compare(picture.completeBaseName(), Qt::CaseInsensitive) == 0;
}

} // namespace gallerio
