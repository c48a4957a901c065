// SPDX-License-Identifier: GPL-3.0-or-later
// The picture view's scroll step while tiles decode: a folder of 1,000 works whose pictures are
// 12-megapixel JPEGs, the grid scrolled a wheel step at a time down the folder with a frame's
// pause between steps. Each step is timed on the GUI thread from the wheel event to its painted
// frame (the event handled and the viewport repainted), while the wanted pictures decode at 1/8
// scale, newest wish first: on a thread of their own, then in the program's loader on every core.
// The same steps with every tile already in memory are the yardstick. Medians and 95th
// percentiles in milliseconds, and their ratios, are printed at the end.
//   build/bench/imaging/grid_scroll_bench [steps]
#include "launcher/imaging/TileLoader.h"
#include "launcher/imaging/TileSource.h"
#include "launcher/shell/WorksGrid.h"
#include "launcher/works/WorksContext.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"
#include "tests/imaging/TestJpeg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

constexpr int kWorks = 1000;

// Decodes wished tiles on one worker thread, most wanted first; the GUI thread only reads what
// is ready.
class ThreadTiles : public gallerio::TileSource
{
public:
    ThreadTiles() : m_worker([this] { work(); }) {}
    ~ThreadTiles() override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }

    QImage tile(const QString& ownerPath) const override
    {
        const std::lock_guard lock(m_mutex);
        return m_ready.value(ownerPath);
    }
    void want(const QStringList& ownerPaths) override
    {
        {
            const std::lock_guard lock(m_mutex);
            m_queue.clear();
            for (const QString& owner : ownerPaths) {
                if (!m_ready.contains(owner))
                    m_queue.push_back(owner);
            }
        }
        m_wake.notify_all();
    }
    void forget(const QString& ownerPath) override
    {
        const std::lock_guard lock(m_mutex);
        m_ready.remove(ownerPath);
    }
    void clear() override
    {
        const std::lock_guard lock(m_mutex);
        m_ready.clear();
    }
    int edge() const override { return 128; }

    // Every work's tile, decoded before timing starts (the warm yardstick).
    void fill(const QStringList& owners, const QImage& tile)
    {
        const std::lock_guard lock(m_mutex);
        for (const QString& owner : owners)
            m_ready.insert(owner, tile);
    }
    int decoded() const { return m_decoded; }

private:
    void work()
    {
        for (;;) {
            QString owner;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                owner = m_queue.front();
                m_queue.pop_front();
            }
            QImageReader reader(platform::replaceExtension(owner, ".jpeg"));
            const QSize size = reader.size();
            reader.setScaledSize(size / 8);
            QImage image = reader.read().scaled(edge(), edge(), Qt::KeepAspectRatio);
            {
                const std::lock_guard lock(m_mutex);
                m_ready.insert(owner, image);
                ++m_decoded;
            }
            QMetaObject::invokeMethod(
                this, [this, owner] { emit tileChanged(owner); }, Qt::QueuedConnection);
        }
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QString> m_queue;
    QHash<QString, QImage> m_ready;
    bool m_stop = false;
    int m_decoded = 0;
    std::thread m_worker;
};

class BenchClock : public platform::Clock
{
public:
    QDate today() const override { return {2020, 3, 17}; }
    QString shortDate(const QDate& d) const override { return d.toString("yyyy/MM/dd"); }
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

// Scrolls the grid down a wheel step at a time; the time of each step's frame.
std::vector<double> scrollSteps(gallerio::WorksGrid& grid, int steps)
{
    QElapsedTimer clock;
    std::vector<double> frames;
    QWidget* viewport = grid.viewport();
    const QPointF at = QPointF(viewport->rect().center());
    for (int i = 0; i < steps; ++i) {
        clock.start();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        viewport->repaint();
        frames.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The rest of a frame at 60 Hz: tiles that became ready are painted meanwhile.
        QTest::qWait(16);
    }
    return frames;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int steps = argc > 1 ? std::atoi(argv[1]) : 300;

    QTemporaryDir temp;
    const QString folder = temp.path() + QStringLiteral("/【みんなのLOGO】");
    QDir().mkpath(folder);
    const QByteArray picture =
        imaging_test::encodeJpeg(imaging_test::detailedPicture(4000, 3000, 7), {.quality = 85});
    const QString first = folder + "/picture.jpeg";
    QFile out(first);
    if (!out.open(QIODevice::WriteOnly) || out.write(picture) != picture.size())
        return 1;
    out.close();
    QStringList owners;
    for (int i = 0; i < kWorks; ++i) {
        const QString base = folder + QStringLiteral("/w%1").arg(i, 4, 10, QLatin1Char('0'));
        QFile(base + ".mwx").open(QIODevice::WriteOnly);
        // One picture's bytes under every name: the page cache holds them, the decode is real.
        if (!QFile::link(first, base + ".jpeg") && !QFile::copy(first, base + ".jpeg"))
            return 1;
        owners << base + ".mwx";
    }

    platform::FileSystem files;
    BenchClock clock;
    const gallerio::WorksFolders folders{folder, temp.path() + "/personal"};
    gallerio::WorksContext works(files, clock, folders);
    works.startUp();

    const auto run = [&](gallerio::TileSource& tiles, double* median, double* p95) {
        gallerio::WorksGrid grid(works, &tiles);
        grid.resize(417, 460);
        grid.show();
        QTest::qWait(50);
        const std::vector<double> frames = scrollSteps(grid, steps);
        *median = percentile(frames, 0.5);
        *p95 = percentile(frames, 0.95);
        grid.hide();
    };
    double coldMedian = 0, coldP95 = 0, warmMedian = 0, warmP95 = 0, loaderMedian = 0,
           loaderP95 = 0;
    int coldDecoded = 0;
    {
        ThreadTiles tiles;
        QImage tile(128, 96, QImage::Format_RGB32);
        tile.fill(Qt::gray);
        tiles.fill(owners, tile);
        run(tiles, &warmMedian, &warmP95);
    }
    {
        ThreadTiles tiles;
        run(tiles, &coldMedian, &coldP95);
        coldDecoded = tiles.decoded();
    }
    // The program's own loader, on every core, without the desktop's thumbnail cache (cold).
    gallerio::TileLoader loader(files, nullptr, 128);
    run(loader, &loaderMedian, &loaderP95);
    const int loaderDecoded = loader.stats().decodes;

    std::printf("scroll step frame, %d steps over %d works of 4000 x 3000 JPEG\n", steps, kWorks);
    std::printf("  while decoding (%d tiles decoded): median %.2f ms, p95 %.2f ms\n", coldDecoded,
                coldMedian, coldP95);
    std::printf("  while the loader decodes (%d tiles): median %.2f ms, p95 %.2f ms\n",
                loaderDecoded, loaderMedian, loaderP95);
    std::printf("  every tile in memory:              median %.2f ms, p95 %.2f ms\n", warmMedian,
                warmP95);
    std::printf("  ratio while decoding / in memory:  median %.2f, p95 %.2f\n",
                warmMedian > 0 ? coldMedian / warmMedian : 0, warmP95 > 0 ? coldP95 / warmP95 : 0);
    const bool under = coldMedian < 16 && coldP95 < 16 && loaderMedian < 16 && loaderP95 < 16;
    std::printf("  under 16 ms: %s\n", under ? "yes" : "NO");
    return coldDecoded > 0 && loaderDecoded > 0 ? 0 : 1;
}
