#include "launcher/imaging/PictureLibrary.h"

#include "launcher/imaging/BilinearSampler.h"
#include "launcher/imaging/BitmapResize.h"
#include "launcher/imaging/JpegDecoder.h"
#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/SheetBitmap.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFont>
#include <QPainter>

#include <algorithm>

namespace gallerio
{

namespace
{

constexpr int kLeft = 16;
constexpr int kTop = 12;
constexpr int kPitch = 70;
constexpr int kLabelTop = 54;
constexpr int kLabelHeight = 10;
constexpr int kLabelPointSize = 6;
constexpr int kDotsPerMeter96Dpi = 3780; // 6 points are 8 pixels, as on a 96-dpi screen

bool isPictureName(const QString& name)
{
    return !name.startsWith('.') && PictureDecoder::kindOf(name) != PictureDecoder::Kind::Other;
}

QString labelOf(const QString& name)
{
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}

} // namespace

PictureLibrary::PictureLibrary(const platform::FileSystem& fs) : m_fs(fs) {}

int PictureLibrary::sheetHeight(int n)
{
    return ((n - 1) / 3) * kPitch + 2 * kPitch;
}

QStringList PictureLibrary::listPictures(const QString& folder) const
{
    // Without QDir::Hidden and QDir::System: no dot files, no pipes, sockets, devices or broken
    // links (a link loop is one).
    QDir dir(m_fs.resolve(folder));
    QStringList names;
    for (const QString& name : dir.entryList(QDir::Files, QDir::NoSort)) {
        if (isPictureName(name))
            names << name;
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

QImage PictureLibrary::tile(const QString& path)
{
    const QByteArray data = m_fs.readFile(path);
    switch (PictureDecoder::kindOf(path)) {
    case PictureDecoder::Kind::Jpeg:
        return jpegTile(data, path);
    case PictureDecoder::Kind::Bmp: {
        const QImage tile = BitmapResize_Bilinear(
            PictureDecoder::decodeFullSize(data, PictureDecoder::Kind::Bmp, path), kTileWidth,
            kTileHeight);
        if (tile.isNull())
            throw platform::FileError(PictureDecoder::tooLargeMessage(path));
        return tile;
    }
    case PictureDecoder::Kind::Other:
        break;
    }
    throw platform::FileError(PictureDecoder::damagedMessage(path));
}

// Decodes only the source rows the sampling reads, at full size with libjpeg's default (exact)
// IDCT and fancy upsampling, so the tile equals the one of a full decode.
QImage PictureLibrary::jpegTile(const QByteArray& data, const QString& path)
{
    JpegDecoder decoder(data, path);
    decoder.readHeader();
    decoder.start(JpegDecoder::Output::Bgr);
    const int w = decoder.outputWidth();
    const BilinearSampler sampler(w, decoder.outputHeight(), kTileWidth, kTileHeight);

    std::vector<int> rows;
    rows.reserve(2 * kTileHeight);
    for (int iy = 0; iy < kTileHeight; ++iy) {
        rows.push_back(sampler.upperRow(iy));
        rows.push_back(sampler.lowerRow(iy));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());

    const std::size_t stride = std::size_t(w) * 3;
    m_rows.resize(rows.size() * stride);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        decoder.skipTo(rows[k]);
        decoder.readRow(m_rows.data() + k * stride);
    }
    decoder.finishAfterSkipping();

    const auto rowData = [&](int sourceRow) {
        const auto it = std::lower_bound(rows.begin(), rows.end(), sourceRow);
        return m_rows.data() + std::size_t(it - rows.begin()) * stride;
    };
    QImage tile(kTileWidth, kTileHeight, QImage::Format_BGR888);
    for (int iy = 0; iy < kTileHeight; ++iy) {
        sampler.sampleRow(iy, rowData(sampler.upperRow(iy)), rowData(sampler.lowerRow(iy)),
                          tile.scanLine(iy));
    }
    return tile;
}

LibrarySheet PictureLibrary::build(const QString& folder, const QStringList& names)
{
    LibrarySheet result;
    result.indexText = names.join(QLatin1Char(' '));
    result.height = sheetHeight(static_cast<int>(names.size()));

    SheetBitmap sheet(kSheetWidth, result.height);
    const QString base = m_fs.resolve(folder);
    for (int i = 0; i < names.size(); ++i) {
        sheet.putBgr(this->tile(base + QLatin1Char('/') + names[i]), kLeft + kPitch * (i % 3),
                     kTop + kPitch * (i / 3));
    }

    // Each label is drawn on its own white 50 x 10 picture, which clips it.
    QImage label(kTileWidth, kLabelHeight, QImage::Format_RGB32);
    label.setDotsPerMeterX(kDotsPerMeter96Dpi);
    label.setDotsPerMeterY(kDotsPerMeter96Dpi);
    for (int i = 0; i < names.size(); ++i) {
        label.fill(Qt::white);
        QPainter painter(&label);
        QFont font = painter.font();
        font.setPointSize(kLabelPointSize);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(label.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         labelOf(names[i]));
        painter.end();
        sheet.putRgb32(label, kLeft + kPitch * (i % 3), kLabelTop + kPitch * (i / 3));
    }

    result.thumbBmp = sheet.take();
    return result;
}

} // namespace gallerio
