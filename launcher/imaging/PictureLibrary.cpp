// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PictureLibrary.h"

#include "launcher/imaging/BilinearSampler.h"
#include "launcher/imaging/BitmapResize.h"
#include "launcher/imaging/JpegDecoder.h"
#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/SheetBitmap.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPainter>

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>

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

PictureLibrary::PictureLibrary(const platform::FileSystem& fs, QThreadPool* pool)
    : m_fs(fs), m_pool(pool)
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
// shared between threads); the pool decodes them. One picture waits beside each thread's at
// most, so that the bytes held stay small. After a failure no later picture is started: the first
// failure in list order is the one reported, as a rebuild on one thread reports it.
std::vector<QImage> PictureLibrary::tilesOnPool(const QString& base, const QStringList& names,
                                                const std::function<void()>& pump,
                                                const std::function<bool()>& idle)
{
    struct Work {
        std::mutex mutex;
        std::condition_variable changed;
        int running = 0;
        qsizetype heldBytes = 0; // of the files handed to the pool and not yet decoded
        int firstFailure = std::numeric_limits<int>::max();
        QString failure;
        std::vector<QImage> tiles;
        // Buffers of decoded files, read into again: fresh ones cost a page fault per 4 KB.
        std::vector<QByteArray> spare;

        void fail(int index, const QString& message)
        {
            if (index < firstFailure) {
                firstFailure = index;
                failure = message;
            }
        }
    };
    Work work;
    work.spare = std::move(m_spare);
    const int count = static_cast<int>(names.size());
    work.tiles.resize(std::size_t(count));
    const int waiting = m_pool->maxThreadCount() + 1;
    // The tasks use work: whatever way this function is left, they are waited for first.
    struct Drain {
        Work& work;
        ~Drain()
        {
            std::unique_lock lock(work.mutex);
            work.changed.wait(lock, [this] { return work.running == 0; });
        }
    } drain{work};
    Pump pumping(pump);
    // Waits until pred holds, doing the caller's own work and letting the window repaint
    // meanwhile.
    bool idleWorkLeft = static_cast<bool>(idle);
    const auto waitUntil = [&](std::unique_lock<std::mutex>& lock, auto pred) {
        while (!pred()) {
            if (idleWorkLeft) {
                lock.unlock();
                idleWorkLeft = idle();
                lock.lock();
                continue;
            }
            work.changed.wait_for(lock, Pump::kInterval, pred);
            lock.unlock();
            pumping.now();
            lock.lock();
        }
    };

    for (int i = 0; i < count; ++i) {
        pumping.now();
        const QString path = base + QLatin1Char('/') + names[i];
        QByteArray data;
        {
            // A thread's turn comes before the read, so that the read finds a spare buffer.
            std::unique_lock lock(work.mutex);
            waitUntil(lock, [&] { return work.running < waiting; });
            // The roomiest, so that a buffer grown for a large picture is not grown again.
            const auto roomiest = std::max_element(work.spare.begin(), work.spare.end(),
                                                   [](const QByteArray& a, const QByteArray& b) {
                                                       return a.capacity() < b.capacity();
                                                   });
            if (roomiest != work.spare.end()) {
                data = std::move(*roomiest);
                work.spare.erase(roomiest);
            }
        }
        try {
            m_fs.readFileInto(path, data);
        } catch (const platform::FileError& e) {
            std::lock_guard lock(work.mutex);
            work.fail(i, e.message());
            break;
        }
        std::unique_lock lock(work.mutex);
        // A large picture waits until the others are done rather than pile up beside them.
        waitUntil(lock, [&] {
            return work.running == 0 ||
                   (work.running < waiting && work.heldBytes + data.size() <= kMaxHeldBytes);
        });
        if (work.firstFailure < i)
            break;
        ++work.running;
        work.heldBytes += data.size();
        lock.unlock();
        m_pool->start([&work, i, path, data = std::move(data)]() mutable {
            // One scratch buffer per pool thread, as the calling thread keeps one.
            thread_local std::vector<std::uint8_t> rows;
            QImage tile;
            QString failure;
            try {
                tile = tileOf(data, path, rows);
            } catch (const platform::FileError& e) {
                failure = e.message();
            }
            std::lock_guard done(work.mutex);
            if (failure.isEmpty())
                work.tiles[std::size_t(i)] = std::move(tile);
            else
                work.fail(i, failure);
            --work.running;
            work.heldBytes -= data.size();
            work.spare.push_back(std::move(data));
            work.changed.notify_all();
        });
    }
    std::unique_lock lock(work.mutex);
    waitUntil(lock, [&] { return work.running == 0; });
    m_spare = std::move(work.spare);
    if (work.firstFailure < count)
        throw platform::FileError(work.failure);
    return std::move(work.tiles);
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
    if (m_pool && m_pool->maxThreadCount() > 1 && count > 1) {
        // The labels are drawn while the pool decodes, in the time the caller would wait.
        const std::vector<QImage> tiles = tilesOnPool(base, names, pump, [&] {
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
