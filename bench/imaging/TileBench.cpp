// SPDX-License-Identifier: GPL-3.0-or-later
// The picture view's tiles for a folder of 1,000 works whose pictures are 12-megapixel JPEGs,
// roads interleaved in one loop (A B A B, the order turning each round), medians and their
// ratios printed at the end. Run it on a real X server (xvfb-run or DISPLAY=:n): the window roads
// put the real grid on the screen.
//   cold:      an empty thumbnail cache: a new TileLoader asked for the first screen and the
//              screen below it, until the first screen's tiles are in and painted into an image;
//   decode:    the reference of cold: those first-screen pictures read and decoded at 1/8 by a
//              parallel loop, one thread per core (the wall time of the decode alone);
//   shown:     the reference of warm: the real WorksGrid as a top-level window, from the request
//              to show it to its first frame painted, flushed to the X server and read back from
//              the screen, its tiles all in the memory of a TileLoader that already holds them;
//   warm:      the same window road with a new TileLoader (as after a restart: made with the
//              window, before the request, as the program makes its own) over the thumbnail cache
//              that cold filled, until the frame in which every first-screen tile is painted is
//              flushed and read back;
//   entered, entered warm: the same two with the window already on the screen, from the pupil's
//              press that shows the folder (from the other folder, empty) to that frame.
// "shown" is the honest yardstick for warm: it is what the program itself takes to put the grid
// on the screen when no tile has to be read, with the same window, painter, scaling, flush and
// read-back, so the ratio tells only what reading the cache costs. The window roads end with one
// read of a pixel from the screen: X answers it after the frame's pixels, so the frame counts
// only once it has reached the server, the same way on every road.
// The old image roads stay as extra lines: warm into an image against painting the same tiles
// into an image (no window, no flush).
// Each road's output is checked once before the timing. Then the frames of the window's thread
// while the view scrolls a row every 16 ms over a cold cache. Then the memory: a fresh process
// scrolls the real grid through all 1,000 works a screen at a time, each screen's tiles loaded
// and painted; its peak above the idle size it had before, and the scaled tiles the grid keeps.
// The works are made once into $BENCH_CACHE (default ~/.cache/gallerio-bench/works-12mp): 16
// distinct photograph-like pictures, each work's file a copy with its own comment segment.
//   build/bench/imaging/tile_bench [rounds]      (SCREEN=n tiles on the image roads' screen, 12;
//   ONLY=road runs only the pair of that road, e.g. for a profiler, and prints its medians)
#include "launcher/imaging/JpegDecoder.h"
#include "launcher/imaging/ThumbnailStore.h"
#include "launcher/imaging/TileLoader.h"
#include "launcher/shell/WorksGrid.h"
#include "launcher/works/MemoPaths.h"
#include "launcher/works/WorksContext.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/TestJpeg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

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

class BenchClock : public platform::Clock
{
public:
    QDate today() const override { return {2020, 3, 17}; }
    QString shortDate(const QDate& d) const override { return d.toString("yyyy/MM/dd"); }
};

// The picture view's window in the works area of the main window: three columns.
constexpr QSize kWindow(417, 460);

// Watches the grid's frames. A frame is complete when every tile of the rows it shows was ready
// once its paint was done: the grid may take in tiles as its paint begins, and the tiles only
// change on this thread, so what is ready after the paint is what it painted. The application's
// delivery of the event that painted it returns after the frame was flushed; then one pixel is
// read back from the screen and the time taken.
class FrameWatch : public QApplication
{
public:
    using QApplication::QApplication;

    void watch(gallerio::WorksGrid* grid, const gallerio::WorksContext* works,
               const gallerio::TileSource* tiles)
    {
        m_grid = grid;
        m_works = works;
        m_tiles = tiles;
        m_complete = false;
        m_onScreen = false;
    }
    bool onScreen() const { return m_onScreen; }
    qint64 nsecs() const { return m_at; }
    QElapsedTimer clock;

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool gridPaint =
            m_grid && receiver == m_grid->viewport() && event->type() == QEvent::Paint;
        ++m_depth;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (gridPaint && !m_complete)
            m_complete = shownTilesReady();
        if (m_depth == 0 && m_complete && !m_onScreen && m_grid) {
            m_grid->screen()->grabWindow(m_grid->winId(), 0, 0, 1, 1);
            m_at = clock.nsecsElapsed();
            m_onScreen = true;
        }
        return result;
    }

private:
    bool shownTilesReady() const
    {
        const auto [first, last] = m_grid->shownRows();
        bool all = last >= first;
        for (int r = first; all && r <= last; ++r)
            all = !m_tiles
                       ->tile(gallerio::MemoPaths::workPath(m_works->KIJUNDIRNOW(),
                                                            m_works->rows().at(r)))
                       .isNull();
        return all;
    }

    gallerio::WorksGrid* m_grid = nullptr;
    const gallerio::WorksContext* m_works = nullptr;
    const gallerio::TileSource* m_tiles = nullptr;
    int m_depth = 0;
    bool m_complete = false;
    bool m_onScreen = false;
    qint64 m_at = 0;
};

FrameWatch* watcher()
{
    return static_cast<FrameWatch*>(QCoreApplication::instance());
}

// Runs events until the complete frame is on the screen; false after 30 s.
bool untilOnScreen()
{
    QElapsedTimer limit;
    limit.start();
    while (!watcher()->onScreen() && limit.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return watcher()->onScreen();
}

QImage grabbed(gallerio::WorksGrid& grid)
{
    return grid.screen()
        ->grabWindow(grid.winId(), 0, 0, grid.width(), grid.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// loader, or a new one over store kept in fresh: the program makes its own with its window, so
// a new loader is made before the request that a road times.
gallerio::TileLoader* loaderOrNew(gallerio::TileLoader* loader,
                                  std::unique_ptr<gallerio::TileLoader>& fresh,
                                  const platform::FileSystem& fs,
                                  const gallerio::ThumbnailStore& store)
{
    if (loader)
        return loader;
    fresh = std::make_unique<gallerio::TileLoader>(fs, &store, kEdge);
    return fresh.get();
}

// request made with the grid showing loader's tiles: the milliseconds to the grid's complete
// frame on the screen, -1 when it never came; its pixels in shot when asked.
double timedRoad(gallerio::WorksGrid& grid, gallerio::WorksContext& works,
                 gallerio::TileLoader* loader, const std::function<void()>& request, QImage* shot)
{
    watcher()->watch(&grid, &works, loader);
    watcher()->clock.start();
    request();
    const bool done = untilOnScreen();
    const double ms = watcher()->nsecs() / 1e6;
    if (done && shot)
        *shot = grabbed(grid);
    watcher()->watch(nullptr, nullptr, nullptr);
    grid.setTiles(nullptr);
    return done ? ms : -1;
}

// The grid shown as a top-level window over the shown folder, tiles from loader (a new one over
// store when loader is null). The milliseconds to its complete frame on the screen, -1 when it
// never came; its pixels in shot when asked.
double showRoad(gallerio::WorksContext& works, gallerio::TileLoader* loader,
                const platform::FileSystem& fs, const gallerio::ThumbnailStore& store,
                QImage* shot = nullptr)
{
    gallerio::WorksGrid grid(works, nullptr);
    grid.setWindowTitle(QStringLiteral("さくひん"));
    grid.resize(kWindow);
    grid.move(40, 40);
    std::unique_ptr<gallerio::TileLoader> fresh;
    loader = loaderOrNew(loader, fresh, fs, store);
    grid.setTiles(loader);
    return timedRoad(
        grid, works, loader, [&] { grid.show(); }, shot);
}

// The grid already on the screen over the other, empty folder: the pupil's press that shows the
// works folder, to its complete frame on the screen.
double enterRoad(gallerio::WorksContext& works, gallerio::WorksGrid& grid,
                 gallerio::TileLoader* loader, const platform::FileSystem& fs,
                 const gallerio::ThumbnailStore& store, QImage* shot = nullptr)
{
    works.showFolder(true);
    grid.setTiles(nullptr);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    // As after a restart, the program's loader has been there since its window was made.
    std::unique_ptr<gallerio::TileLoader> fresh;
    loader = loaderOrNew(loader, fresh, fs, store);
    grid.setTiles(loader);
    QCoreApplication::processEvents();
    return timedRoad(
        grid, works, loader, [&] { works.showFolder(false); }, shot);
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

// Child mode: the real grid scrolled through every work a screen at a time, cold cache, each
// screen's tiles loaded and painted.
int measureMemory(const QString& folder)
{
    platform::FileSystem fs;
    QTemporaryDir home;
    QDir().mkpath(home.path() + "/personal");
    BenchClock benchClock;
    const gallerio::WorksFolders folders{folder, home.path() + "/personal"};
    gallerio::WorksContext works(fs, benchClock, folders);
    works.startUp();
    QTemporaryDir cache;
    const gallerio::ThumbnailStore store(cache.path(), kEdge);
    gallerio::TileLoader loader(fs, &store, kEdge);
    gallerio::WorksGrid grid(works, &loader);
    grid.resize(kWindow);
    grid.show();
    QCoreApplication::processEvents();
    // Fonts, the painter and the window's buffers made, then the peak is reset to the size now.
    grid.viewport()->repaint();
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const long idle = statusKb("VmRSS");
    QScrollBar* bar = grid.verticalScrollBar();
    for (int top = 0;; top += bar->pageStep()) {
        bar->setValue(top);
        QCoreApplication::processEvents();
        loader.waitForIdle(600000);
        grid.viewport()->repaint();
        if (top >= bar->maximum())
            break;
    }
    std::printf("%.1f %.1f %d %d\n", (statusKb("VmHWM") - idle) / 1024.0, idle / 1024.0,
                loader.kept(), grid.scaledTilesKept());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    FrameWatch app(argc, argv);
    const int screen =
        qEnvironmentVariableIsSet("SCREEN") ? qEnvironmentVariableIntValue("SCREEN") : 12;
    const QString folder = worksFolder();
    if (argc == 3 && std::string(argv[1]) == "--memory")
        return measureMemory(QString::fromLocal8Bit(argv[2]));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    ensureWorks(folder);

    platform::FileSystem fs;
    QStringList wish;
    QStringList pictures;
    for (int i = 0; i < 2 * screen; ++i)
        wish << ownerOf(folder, i);
    for (int i = 0; i < screen; ++i)
        pictures << QString(wish[i]).replace(".mwx", ".jpg");

    QTemporaryDir home;
    QDir().mkpath(home.path() + "/personal");
    BenchClock benchClock;
    const gallerio::WorksFolders folders{folder, home.path() + "/personal"};
    gallerio::WorksContext works(fs, benchClock, folders);
    works.startUp();

    QTemporaryDir warmCache;
    const gallerio::ThumbnailStore warmStore(warmCache.path(), kEdge);
    // The loader of the yardstick: it holds every tile of the first screens.
    gallerio::TileLoader inMemoryLoader(fs, &warmStore, kEdge);
    gallerio::WorksGrid shownGrid(works, nullptr);
    shownGrid.setWindowTitle(QStringLiteral("さくひん"));
    shownGrid.resize(kWindow);
    shownGrid.move(480, 40);
    // Each road's output, once: the loader's tiles against the reference's decodes fitted the
    // same way, the warm grid against the cold one, the window roads' pixels between them.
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

        // The yardstick's loader filled by a first showing, then every window road once.
        QImage first, shown, warmShown, entered, warmEntered;
        const bool filled = showRoad(works, &inMemoryLoader, fs, warmStore, &first) >= 0 &&
                            inMemoryLoader.waitForIdle(60000);
        shownGrid.show();
        const bool ran =
            filled && showRoad(works, &inMemoryLoader, fs, warmStore, &shown) >= 0 &&
            showRoad(works, nullptr, fs, warmStore, &warmShown) >= 0 &&
            enterRoad(works, shownGrid, &inMemoryLoader, fs, warmStore, &entered) >= 0 &&
            enterRoad(works, shownGrid, nullptr, fs, warmStore, &warmEntered) >= 0;
        const bool same = ran && !shown.isNull() && shown == warmShown && entered == warmEntered;
        std::printf("check: window roads %s; shown and warm windows %s, entered and entered warm "
                    "%s (%s)\n",
                    ran ? "ran" : "DID NOT RUN", shown == warmShown ? "equal" : "DIFFER",
                    entered == warmEntered ? "equal" : "DIFFER",
                    qPrintable(QGuiApplication::platformName()));
        if (!same)
            return 1;
    }
    std::vector<QImage> inMemory;
    for (const QString& owner : wish)
        inMemory.push_back(inMemoryLoader.tile(owner));

    std::map<std::string, std::vector<double>> ms;
    const auto timed = [&](const char* name, double value) {
        if (value < 0) {
            std::printf("%s: the frame never came\n", name);
            std::exit(1);
        }
        ms[name].push_back(value);
    };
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
        {"shown", [&] { timed("shown", showRoad(works, &inMemoryLoader, fs, warmStore)); }},
        {"warm", [&] { timed("warm", showRoad(works, nullptr, fs, warmStore)); }},
        {"entered",
         [&] { timed("entered", enterRoad(works, shownGrid, &inMemoryLoader, fs, warmStore)); }},
        {"entered warm",
         [&] { timed("entered warm", enterRoad(works, shownGrid, nullptr, fs, warmStore)); }},
        {"warm image",
         [&] {
             QElapsedTimer t;
             t.start();
             loaderRoad(fs, warmStore, wish, screen);
             ms["warm image"].push_back(t.nsecsElapsed() / 1e6);
         }},
        {"paint image",
         [&] {
             QElapsedTimer t;
             t.start();
             paintGrid([&](int i) { return inMemory[std::size_t(i)]; }, screen);
             ms["paint image"].push_back(t.nsecsElapsed() / 1e6);
         }},
    };
    const std::string only = qEnvironmentVariable("ONLY").toStdString();
    for (int round = 0; round < rounds; ++round) {
        // A B A B, then B A B A: neither road always runs after the other.
        for (std::size_t pair = 0; pair < roads.size(); pair += 2) {
            if (!only.empty() && roads[pair].first != only && roads[pair + 1].first != only)
                continue;
            const bool flip = round % 2 == 1;
            roads[pair + (flip ? 1 : 0)].second();
            roads[pair + (flip ? 0 : 1)].second();
        }
    }
    shownGrid.hide();
    if (!only.empty()) {
        for (const auto& [name, times] : ms)
            std::printf("  %-14s median %.2f ms\n", name.c_str(), median(times));
        return 0;
    }

    const std::vector<double> frames = scrollFrames(fs, folder, screen, 100);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), folder});
    const bool measured = child.waitForFinished(1800000) && child.exitCode() == 0;
    const QStringList memory = QString::fromLatin1(child.readAllStandardOutput()).split(' ');

    std::printf("\n%d works, first screen %d tiles of %d px (window roads: the grid's own, "
                "%d x %d), %d cores, %d rounds, %s, medians:\n",
                kWorks, screen, kEdge, kWindow.width(), kWindow.height(),
                QThread::idealThreadCount(), rounds, qPrintable(QGuiApplication::platformName()));
    const auto ratio = [&](const char* what, const char* a, const char* b, const char* goal) {
        std::printf("  %-56s %6.2f   (%.1f / %.1f ms)   %s\n", what, median(ms[a]) / median(ms[b]),
                    median(ms[a]), median(ms[b]), goal);
    };
    ratio("cold: first screen painted / parallel 1/8 decode", "cold", "decode", "goal <= 1.3");
    ratio("warm: window shown, tiles read / tiles in memory", "warm", "shown", "goal <= 1.3");
    ratio("warm: folder entered, tiles read / tiles in memory", "entered warm", "entered",
          "goal <= 1.3");
    ratio("extra, no window: warm into an image / paint an image", "warm image", "paint image", "");
    std::printf("  scroll frame on the window's thread while tiles decode: median %.2f ms, "
                "95th percentile %.2f ms   goal < 16\n",
                median(frames), percentile95(frames));
    if (measured && memory.size() == 4)
        std::printf("  memory, the grid scrolled through all %d works: peak %s MB above idle "
                    "(%s MB), %s tiles kept by the loader, %s scaled by the grid\n",
                    kWorks, qPrintable(memory[0]), qPrintable(memory[1]), qPrintable(memory[2]),
                    qPrintable(memory[3].trimmed()));
    else
        std::printf("  memory: the child failed\n");
    return 0;
}
