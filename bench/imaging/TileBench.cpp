// The picture view's tiles for a folder of 1,000 works whose pictures are 12-megapixel JPEGs,
// roads interleaved in one loop (A B A B, the order turning each round), medians and their
// ratios printed at the end:
//   cold:      an empty thumbnail cache: a new TileLoader asked for the first screen and the
//              screen below it, until the first screen's tiles are in and painted;
//   decode:    the reference: those first-screen pictures read and decoded at 1/8 by a parallel
//              loop, one thread per core (the wall time of the decode alone);
//   warm:      the same as cold with the thumbnail cache that cold filled;
//   paint:     the reference: the same grid painted with every tile already in memory.
// Each road's output is checked once before the timing. Then the frames of the window's thread
// while the view scrolls a row every 16 ms over a cold cache. Then the memory: a fresh process
// scrolls through all 1,000 works a screen at a time; its peak above the idle size it had before.
// The works are made once into $BENCH_CACHE (default ~/.cache/gallerio-bench/works-12mp): 16
// distinct photograph-like pictures, each work's file a copy with its own comment segment.
//   build/bench/imaging/tile_bench [rounds]      (SCREEN=n tiles on the first screen, 12)
#include "launcher/imaging/JpegDecoder.h"
#include "launcher/imaging/ThumbnailStore.h"
#include "launcher/imaging/TileLoader.h"
#include "platform/FileSystem.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/TestJpeg.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kWorks = 1000;
constexpr int kEdge = 128;
// The picture view's cells in the works area of the 817 x 606 window: three columns.
constexpr int kColumns = 3;
constexpr QSize kCell(132, 140);
constexpr QSize kBox(120, 90);

QString worksFolder()
{
    const QString base = qEnvironmentVariableIsEmpty("BENCH_CACHE")
                             ? QDir::homePath() + "/.cache/gallerio-bench"
                             : qEnvironmentVariable("BENCH_CACHE");
    return base + "/works-12mp";
}

QString ownerOf(const QString& folder, int i)
{
    return folder + QStringLiteral("/work%1.mwx").arg(i, 4, 10, QLatin1Char('0'));
}

// Makes the works once; a finished folder has its mark.
void ensureWorks(const QString& folder)
{
    const QString mark = folder + "/.complete";
    if (QFile::exists(mark))
        return;
    QDir().mkpath(folder);
    std::printf("making %d works with 12-megapixel pictures in %s (once)...\n", kWorks,
                qPrintable(folder));
    std::vector<QByteArray> pictures(16);
    std::atomic_int next{0};
    std::vector<std::thread> makers;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
        makers.emplace_back([&] {
            for (int i = next++; i < int(pictures.size()); i = next++)
                pictures[std::size_t(i)] = imaging_test::encodeJpeg(
                    imaging_test::detailedPicture(4000, 3000, std::uint32_t(i + 1)),
                    {.quality = 85});
        });
    }
    for (std::thread& t : makers)
        t.join();
    for (int i = 0; i < kWorks; ++i) {
        const QByteArray& jpeg = pictures[std::size_t(i) % pictures.size()];
        const QByteArray comment = QStringLiteral("work %1").arg(i).toLatin1();
        QByteArray segment("\xFF\xFE", 2);
        segment.append(char((comment.size() + 2) >> 8)).append(char(comment.size() + 2));
        segment += comment;
        imaging_test::writeBytes(QString(ownerOf(folder, i)).replace(".mwx", ".jpg"),
                                 jpeg.left(2) + segment + jpeg.mid(2));
        imaging_test::writeBytes(ownerOf(folder, i), QByteArray());
    }
    imaging_test::writeBytes(mark, "1");
}

// The grid as the picture view paints it: each tile fitted into its box, its name below.
QImage paintGrid(const std::function<QImage(int)>& tileOf, int count)
{
    const int rows = (count + kColumns - 1) / kColumns;
    QImage grid(kColumns * kCell.width(), rows * kCell.height(), QImage::Format_RGB32);
    grid.fill(Qt::white);
    QPainter p(&grid);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < count; ++i) {
        const QPoint cell((i % kColumns) * kCell.width(), (i / kColumns) * kCell.height());
        const QRect box(cell + QPoint(6, 6), kBox);
        const QImage tile = tileOf(i);
        if (tile.isNull()) {
            p.fillRect(box, QColor(220, 220, 220));
        } else {
            const QSize fitted = tile.size().scaled(kBox, Qt::KeepAspectRatio);
            p.drawImage(QRect(box.topLeft() + QPoint((kBox.width() - fitted.width()) / 2,
                                                     (kBox.height() - fitted.height()) / 2),
                              fitted),
                        tile);
        }
        p.drawText(QRect(cell.x(), box.bottom() + 4, kCell.width(), 36),
                   Qt::AlignHCenter | Qt::TextWordWrap,
                   QStringLiteral("さくひん%1").arg(i, 4, 10, QLatin1Char('0')));
    }
    return grid;
}

// The loader's road: want the screen and the one below, until the first screen is in, painted.
QImage loaderRoad(const platform::FileSystem& fs, const gallerio::ThumbnailStore& store,
                  const QStringList& wish, int screen, gallerio::TileLoader::Stats* stats = nullptr)
{
    gallerio::TileLoader loader(fs, &store, kEdge);
    const QSet<QString> firstScreen(wish.begin(), wish.begin() + screen);
    QSet<QString> waiting = firstScreen;
    QEventLoop loop;
    QObject::connect(&loader, &gallerio::TileSource::tileChanged, &loop, [&](const QString& o) {
        waiting.remove(o);
        if (waiting.isEmpty())
            loop.quit();
    });
    loader.want(wish);
    if (!waiting.isEmpty())
        loop.exec();
    const QImage grid = paintGrid([&](int i) { return loader.tile(wish[i]); }, screen);
    if (stats)
        *stats = loader.stats();
    return grid;
}

QImage decodeEighth(const QByteArray& data, const QString& path)
{
    gallerio::JpegDecoder decoder(data, path);
    decoder.readHeader();
    decoder.info().scale_num = 1;
    decoder.info().scale_denom = 8;
    decoder.info().do_fancy_upsampling = FALSE;
    decoder.start(gallerio::JpegDecoder::Output::Bgrx);
    QImage image(decoder.outputWidth(), decoder.outputHeight(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        decoder.readRow(image.scanLine(y));
    decoder.finish();
    return image;
}

// The reference: a parallel loop reading and decoding the pictures at 1/8, a thread per core.
std::vector<QImage> decodeRoad(const QStringList& pictures)
{
    std::vector<QImage> out(std::size_t(pictures.size()));
    std::atomic_int next{0};
    std::vector<std::thread> threads;
    const int cores = std::max(1, QThread::idealThreadCount());
    for (int t = 0; t < cores; ++t) {
        threads.emplace_back([&] {
            QByteArray data;
            for (int i = next++; i < pictures.size(); i = next++) {
                QFile file(pictures[i]);
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                data = file.readAll();
                out[std::size_t(i)] = decodeEighth(data, pictures[i]);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double percentile95(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 95 / 100)];
}

// The window's thread while tiles decode: the grid scrolled a row (three works) every 16 ms
// from the top over a cold cache; each frame takes in the tiles that came, asks for the new
// screen and the one below, and paints the screen. The times of the frames.
std::vector<double> scrollFrames(const platform::FileSystem& fs, const QString& folder, int screen,
                                 int steps)
{
    QTemporaryDir cache;
    const gallerio::ThumbnailStore store(cache.path(), kEdge);
    gallerio::TileLoader loader(fs, &store, kEdge);
    std::vector<double> frames;
    for (int step = 0; step < steps; ++step) {
        QElapsedTimer t;
        t.start();
        QCoreApplication::sendPostedEvents(&loader);
        QStringList wish;
        for (int i = step * kColumns; i < step * kColumns + 2 * screen; ++i)
            wish << ownerOf(folder, i);
        loader.want(wish);
        paintGrid([&](int i) { return loader.tile(wish[i]); }, screen);
        frames.push_back(t.nsecsElapsed() / 1e6);
        QThread::msleep(16);
    }
    return frames;
}

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

// Child mode: the picture view scrolled through every work a screen at a time, cold cache.
int measureMemory(const QString& folder, int screen)
{
    platform::FileSystem fs;
    QTemporaryDir cache;
    const gallerio::ThumbnailStore store(cache.path(), kEdge);
    QStringList owners;
    for (int i = 0; i < kWorks; ++i)
        owners << ownerOf(folder, i);
    gallerio::TileLoader loader(fs, &store, kEdge);
    // Fonts and the painter loaded, then the peak is reset to the size now.
    paintGrid([](int) { return QImage(); }, screen);
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const long idle = statusKb("VmRSS");
    for (int first = 0; first < kWorks; first += screen) {
        const QStringList wish = owners.mid(first, 2 * screen);
        loader.want(wish);
        loader.waitForIdle(600000);
        paintGrid([&](int i) { return loader.tile(wish.value(i)); }, screen);
    }
    std::printf("%.1f %.1f %d\n", (statusKb("VmHWM") - idle) / 1024.0, idle / 1024.0,
                loader.kept());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the names need fonts
    const int screen =
        qEnvironmentVariableIsSet("SCREEN") ? qEnvironmentVariableIntValue("SCREEN") : 12;
    const QString folder = worksFolder();
    if (argc == 3 && std::string(argv[1]) == "--memory")
        return measureMemory(QString::fromLocal8Bit(argv[2]), screen);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    ensureWorks(folder);

    platform::FileSystem fs;
    QStringList wish;
    QStringList pictures;
    for (int i = 0; i < 2 * screen; ++i)
        wish << ownerOf(folder, i);
    for (int i = 0; i < screen; ++i)
        pictures << QString(wish[i]).replace(".mwx", ".jpg");

    QTemporaryDir warmCache;
    const gallerio::ThumbnailStore warmStore(warmCache.path(), kEdge);
    // Each road's output, once: the loader's tiles against the reference's decodes fitted the
    // same way, the warm grid against the cold one, the painted grid against the cold one.
    {
        gallerio::TileLoader::Stats cold;
        const QImage coldGrid = loaderRoad(fs, warmStore, wish, screen, &cold);
        const std::vector<QImage> decoded = decodeRoad(pictures);
        std::vector<QImage> fitted;
        for (const QImage& d : decoded)
            fitted.push_back(d.scaled(kEdge, kEdge, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        const QImage referenceGrid =
            paintGrid([&](int i) { return fitted[std::size_t(i)]; }, screen);
        gallerio::TileLoader::Stats warm;
        const QImage warmGrid = loaderRoad(fs, warmStore, wish, screen, &warm);
        const int worst = imaging_test::maxChannelDifference(coldGrid, referenceGrid);
        std::printf("check: cold grid vs the reference's decodes, worst channel difference %d; "
                    "warm grid %s the cold one; warm decodes %d, from the cache %d\n",
                    worst, warmGrid == coldGrid ? "equals" : "DIFFERS FROM", warm.decodes,
                    warm.stored);
        if (worst > 2 || warmGrid != coldGrid || warm.decodes != 0 || cold.decodes < screen)
            return 1;
    }
    std::vector<QImage> inMemory;
    {
        gallerio::TileLoader loader(fs, &warmStore, kEdge);
        loader.want(wish);
        loader.waitForIdle(60000);
        for (const QString& owner : wish)
            inMemory.push_back(loader.tile(owner));
    }

    std::map<std::string, std::vector<double>> ms;
    const std::vector<std::pair<std::string, std::function<void()>>> roads = {
        {"cold",
         [&] {
             QTemporaryDir cache;
             const gallerio::ThumbnailStore store(cache.path(), kEdge);
             QElapsedTimer t;
             t.start();
             loaderRoad(fs, store, wish, screen);
             ms["cold"].push_back(t.nsecsElapsed() / 1e6);
         }},
        {"decode",
         [&] {
             QElapsedTimer t;
             t.start();
             const std::vector<QImage> out = decodeRoad(pictures);
             ms["decode"].push_back(t.nsecsElapsed() / 1e6);
         }},
        {"warm",
         [&] {
             QElapsedTimer t;
             t.start();
             loaderRoad(fs, warmStore, wish, screen);
             ms["warm"].push_back(t.nsecsElapsed() / 1e6);
         }},
        {"paint",
         [&] {
             QElapsedTimer t;
             t.start();
             paintGrid([&](int i) { return inMemory[std::size_t(i)]; }, screen);
             ms["paint"].push_back(t.nsecsElapsed() / 1e6);
         }},
    };
    for (int round = 0; round < rounds; ++round) {
        // A B A B, then B A B A: neither road always runs after the other.
        for (std::size_t pair = 0; pair < roads.size(); pair += 2) {
            const bool flip = round % 2 == 1;
            roads[pair + (flip ? 1 : 0)].second();
            roads[pair + (flip ? 0 : 1)].second();
        }
    }

    const std::vector<double> frames = scrollFrames(fs, folder, screen, 100);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), folder});
    const bool measured = child.waitForFinished(1800000) && child.exitCode() == 0;
    const QStringList memory = QString::fromLatin1(child.readAllStandardOutput()).split(' ');

    std::printf("\n%d works, first screen %d tiles of %d px, %d cores, %d rounds, medians:\n",
                kWorks, screen, kEdge, QThread::idealThreadCount(), rounds);
    const auto ratio = [&](const char* what, const char* a, const char* b) {
        std::printf("  %-48s %6.2f   (%.1f / %.1f ms)   goal <= 1.3\n", what,
                    median(ms[a]) / median(ms[b]), median(ms[a]), median(ms[b]));
    };
    ratio("cold: first screen painted / parallel 1/8 decode", "cold", "decode");
    ratio("warm: first screen painted / paint from memory", "warm", "paint");
    std::printf("  scroll frame on the window's thread while tiles decode: median %.2f ms, "
                "95th percentile %.2f ms   goal < 16\n",
                median(frames), percentile95(frames));
    if (measured && memory.size() == 3)
        std::printf("  memory, scrolled through all %d works: peak %s MB above idle (%s MB), "
                    "%s tiles kept\n",
                    kWorks, qPrintable(memory[0]), qPrintable(memory[1]),
                    qPrintable(memory[2].trimmed()));
    else
        std::printf("  memory: the child failed\n");
    return 0;
}
