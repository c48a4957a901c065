// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PictureLibrary.h"

#include "launcher/imaging/BilinearSampler.h"
#include "launcher/imaging/BitmapResize.h"
#include "launcher/imaging/JpegDecoder.h"
#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/PictureJob.h"
#include "launcher/imaging/SheetBitmap.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPainter>

#include <QThread>

#include <algorithm>
#include <chrono>
#include <deque>
#include <limits>
#include <memory>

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
constexpr int kDotsPerMeter96Dpi = 3780;             // 6 points are 8 pixels, as on a 96-dpi screen
constexpr qsizetype kMaxHeldBytes = 8 * 1024 * 1024; // of files waiting for the pool

// Calls the caller's pump when a few milliseconds have passed since it last ran.
class Pump
{
public:
    static constexpr std::chrono::milliseconds kInterval{15};
    explicit Pump(const std::function<void()>& pump) : m_pump(pump) { m_since.start(); }
    void now()
    {
        if (!m_pump || m_since.elapsed() < kInterval.count())
            return;
        m_pump();
        m_since.restart();
    }

private:
    const std::function<void()>& m_pump;
    QElapsedTimer m_since;
};

QString labelOf(const QString& name)
{
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? name : name.left(dot);
}

// Each label is drawn on its own white 50 x 10 picture, which clips it.
QImage labelPicture(const QString& name)
{
    QImage label(PictureLibrary::kTileWidth, kLabelHeight, QImage::Format_RGB32);
    label.setDotsPerMeterX(kDotsPerMeter96Dpi);
    label.setDotsPerMeterY(kDotsPerMeter96Dpi);
    label.fill(Qt::white);
    QPainter painter(&label);
    QFont font = painter.font();
    font.setPointSize(kLabelPointSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(label.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     labelOf(name));
    return label;
}

} // namespace

PictureLibrary::PictureLibrary(const platform::FileSystem& fs, int threads)
    : m_fs(fs), m_threads(threads > 0 ? threads : std::max(1, QThread::idealThreadCount()))
{
}

int PictureLibrary::sheetHeight(int n)
{
    return ((n - 1) / 3) * kPitch + 2 * kPitch;
}

QStringList PictureLibrary::listPictures(const QString& folder) const
{
    // A folder that cannot be read is a library without pictures: it still gets its (empty)
    // index and sheet.
    QStringList names;
    try {
        names =
            m_fs.listFiles(m_fs.resolve(folder), {QStringLiteral(".jpeg"), QStringLiteral(".jpg"),
                                                  QStringLiteral(".bmp")});
    } catch (const platform::FileError&) {
        return {};
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

void PictureLibrary::releaseBuffers()
{
    m_spare = {};
    m_file = {};
    m_rows = {};
}

QImage PictureLibrary::tile(const QString& path)
{
    m_fs.readFileInto(path, m_file);
    return tileOf(m_file, path, m_rows);
}

QImage PictureLibrary::tileOf(const QByteArray& data, const QString& path,
                              std::vector<std::uint8_t>& rows)
{
    switch (PictureDecoder::kindOf(path)) {
    case PictureDecoder::Kind::Jpeg:
        return jpegTile(data, path, rows);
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
QImage PictureLibrary::jpegTile(const QByteArray& data, const QString& path,
                                std::vector<std::uint8_t>& buffer)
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
    buffer.resize(rows.size() * stride);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        decoder.skipTo(rows[k]);
        decoder.readRow(buffer.data() + k * stride);
    }
    decoder.finishAfterSkipping();

    const auto rowData = [&](int sourceRow) {
        const auto it = std::lower_bound(rows.begin(), rows.end(), sourceRow);
        return buffer.data() + std::size_t(it - rows.begin()) * stride;
    };
    QImage tile(kTileWidth, kTileHeight, QImage::Format_BGR888);
    for (int iy = 0; iy < kTileHeight; ++iy) {
        sampler.sampleRow(iy, rowData(sampler.upperRow(iy)), rowData(sampler.lowerRow(iy)),
                          tile.scanLine(iy));
    }
    return tile;
}

// The files are read here, in order, by the file system the library was given (which is not
// shared between threads); the jobs decode them. One picture waits beside each running one at
// most, so that the bytes held stay small. After a failure no later picture is started: the first
// failure in list order is the one reported, as a rebuild on one thread reports it.
std::vector<QImage> PictureLibrary::tilesByJobs(const QString& base, const QStringList& names,
                                                const std::function<void()>& pump,
                                                const std::function<bool()>& idle)
{
    struct Running {
        int index;
        PictureJob job;
        std::shared_ptr<QByteArray> data;
    };
    PictureQueue queue(m_threads);
    std::deque<Running> running;
    qsizetype heldBytes = 0; // of the files handed to the jobs and not yet taken back
    int firstFailure = std::numeric_limits<int>::max();
    QString failure;
    const auto fail = [&](int index, const QString& message) {
        if (index < firstFailure) {
            firstFailure = index;
            failure = message;
        }
    };
    const int count = static_cast<int>(names.size());
    std::vector<QImage> tiles(static_cast<std::size_t>(count));
    const std::size_t inFlight = std::size_t(m_threads) + 1;
    // The results of the jobs that ended, and their buffers back for the next reads.
    const auto takeEnded = [&] {
        for (auto it = running.begin(); it != running.end();) {
            if (!it->job.isFinished()) {
                ++it;
                continue;
            }
            for (const DecodedPicture& tile : it->job.take()) {
                if (tile.failure.isEmpty())
                    tiles[std::size_t(tile.index)] = tile.image;
                else
                    fail(tile.index, tile.failure);
            }
            heldBytes -= it->data->size();
            m_spare.push_back(std::move(*it->data));
            it = running.erase(it);
        }
    };
    Pump pumping(pump);
    // Waits until pred holds, doing the caller's own work and letting the window repaint
    // meanwhile.
    bool idleWorkLeft = static_cast<bool>(idle);
    const auto waitUntil = [&](auto pred) {
        takeEnded();
        while (!pred()) {
            if (idleWorkLeft)
                idleWorkLeft = idle();
            else
                running.front().job.waitForFinished(int(Pump::kInterval.count()));
            pumping.now();
            takeEnded();
        }
    };

    for (int i = 0; i < count; ++i) {
        pumping.now();
        // A job's turn comes before the read, so that the read finds a spare buffer.
        waitUntil([&] { return running.size() < inFlight; });
        if (firstFailure < i)
            break;
        auto data = std::make_shared<QByteArray>();
        // The roomiest, so that a buffer grown for a large picture is not grown again.
        const auto roomiest = std::max_element(
            m_spare.begin(), m_spare.end(),
            [](const QByteArray& a, const QByteArray& b) { return a.capacity() < b.capacity(); });
        if (roomiest != m_spare.end()) {
            *data = std::move(*roomiest);
            m_spare.erase(roomiest);
        }
        const QString path = base + QLatin1Char('/') + names[i];
        try {
            m_fs.readFileInto(path, *data);
        } catch (const platform::FileError& e) {
            fail(i, e.message());
            break;
        }
        // A large picture waits until the others are done rather than pile up beside them.
        waitUntil([&] {
            return running.empty() ||
                   (running.size() < inFlight && heldBytes + data->size() <= kMaxHeldBytes);
        });
        if (firstFailure < i)
            break;
        heldBytes += data->size();
        const PictureJob job = queue.add([i, path, data](PictureJob::Context& context) {
            // One scratch buffer per pool thread, as the calling thread keeps one.
            thread_local std::vector<std::uint8_t> rows;
            DecodedPicture tile;
            tile.index = i;
            try {
                tile.image = tileOf(*data, path, rows);
            } catch (const platform::FileError& e) {
                tile.failure = e.message();
            }
            context.report(std::move(tile));
        });
        running.push_back(Running{i, job, data});
    }
    waitUntil([&] { return running.empty(); });
    if (firstFailure < count)
        throw platform::FileError(failure);
    return tiles;
}

LibrarySheet PictureLibrary::build(const QString& folder, const QStringList& names,
                                   const std::function<void()>& pump)
{
    LibrarySheet result;
    result.indexText = names.join(QLatin1Char(' '));
    result.height = sheetHeight(static_cast<int>(names.size()));

    SheetBitmap sheet(kSheetWidth, result.height);
    const QString base = m_fs.resolve(folder);
    const int count = static_cast<int>(names.size());
    std::vector<QImage> labels;
    labels.reserve(std::size_t(count));
    if (m_threads > 1 && count > 1) {
        // The labels are drawn while the jobs decode, in the time the caller would wait.
        const std::vector<QImage> tiles = tilesByJobs(base, names, pump, [&] {
            if (labels.size() < std::size_t(count))
                labels.push_back(labelPicture(names[static_cast<int>(labels.size())]));
            return labels.size() < std::size_t(count);
        });
        for (int i = 0; i < count; ++i)
            sheet.putBgr(tiles[std::size_t(i)], kLeft + kPitch * (i % 3), kTop + kPitch * (i / 3));
    } else {
        Pump pumping(pump);
        for (int i = 0; i < count; ++i) {
            pumping.now();
            sheet.putBgr(this->tile(base + QLatin1Char('/') + names[i]), kLeft + kPitch * (i % 3),
                         kTop + kPitch * (i / 3));
        }
    }
    while (labels.size() < std::size_t(count))
        labels.push_back(labelPicture(names[static_cast<int>(labels.size())]));
    for (int i = 0; i < count; ++i)
        sheet.putRgb32(labels[std::size_t(i)], kLeft + kPitch * (i % 3),
                       kLabelTop + kPitch * (i / 3));

    result.thumbBmp = sheet.take();
    return result;
}

} // namespace gallerio
