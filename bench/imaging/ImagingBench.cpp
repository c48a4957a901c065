// SPDX-License-Identifier: GPL-3.0-or-later
// Every figure is a ratio of medians over roads run interleaved in one loop (the order turns
// from one iteration to the next), so that other work on the machine weighs on all of them alike.
// Each road's output is checked once before the timing, so that a fast wrong road cannot win.
//   preview: loadPreview against a full-size decode into a reused 32-bit buffer and Qt's smooth
//            scale to the 398 x 291 pane (the same into a new image beside it), and against a bare
//            1/8 reduced decode (the floor); CPU time of the process.
//   sheet:   five libraries of 40 pictures rebuilt by PictureLibrary on a pool (one thread per
//            core) and on one thread, against a full decode of each picture into a reused buffer
//            followed by BitmapResize_Bilinear (a new image per picture beside it), and against a
//            1/8 reduced decode of each (the floor); wall and CPU time of the process.
//   memory:  the peak that building the sheets once adds, measured in a fresh child process.
// The generated pictures code at about 1.4 bits a pixel at quality 85, like photographs;
// NOISE_BITS=5 in the environment makes them noisier (about 2.75 bits a pixel), NOISE_BITS=0
// smoother. CONTENT=screen makes them like screen captures and clip art instead (captures at
// quality 100). ITERATIONS=n sets the sheet's rounds (5).
//   build/bench/imaging/imaging_bench

#include "launcher/imaging/BitmapResize.h"
#include "launcher/imaging/JpegDecoder.h"
#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/PictureJob.h"
#include "launcher/imaging/PictureLibrary.h"
#include "launcher/imaging/PreviewLoader.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"

#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/TestJpeg.h"
#include <QPainter>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr int kLibraries = 5;

struct Fixture {
    QTemporaryDir dir;
    platform::FileSystem fs;
    QStringList libraries;
    std::vector<QStringList> names; // of each library
    QString preview1080;
    QString preview4000;
};

Fixture* g_fixture = nullptr;
int g_noiseBits = 3;
// CONTENT=screen: pictures like the ones this program meets most, screen captures and clip art
// (flat panels, text, a few shapes and one gradient) instead of photograph-like detail.
bool g_screenContent = false;

QImage screenPicture(int width, int height, std::uint32_t seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(int(seed * 47 % 360), 40, 235));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double u = width / 100.0;
    const double v = height / 100.0;
    QLinearGradient sky(0, 0, 0, 30 * v);
    sky.setColorAt(0, QColor(120, 170, 240));
    sky.setColorAt(1, QColor(230, 240, 255));
    p.fillRect(QRectF(0, 0, width, 30 * v), sky);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        p.setBrush(QColor::fromHsv(int((seed * 31 + i * 60) % 360), 180, 220));
        p.drawRoundedRect(QRectF((5 + i * 15) * u, (40 + (i % 3) * 15) * v, 12 * u, 10 * v), u, u);
        p.drawEllipse(QRectF((8 + i * 14) * u, 75 * v, 8 * u, 8 * u));
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(std::max(8, int(2.5 * v)));
    p.setFont(font);
    p.setPen(Qt::black);
    for (int line = 0; line < 5; ++line)
        p.drawText(QPointF(4 * u, (5 + line * 4) * v),
                   QStringLiteral("repeat 36 [fd %1 rt 10] ; turtle %2").arg(line * 7).arg(seed));
    return image;
}

QImage benchPicture(int width, int height, std::uint32_t seed)
{
    return g_screenContent ? screenPicture(width, height, seed)
                           : imaging_test::detailedPicture(width, height, seed, g_noiseBits);
}

QImage decodeReduced(const QByteArray& data, const QString& path, int denominator,
                     const QSize& pane)
{
    gallerio::JpegDecoder decoder(data, path);
    decoder.readHeader();
    decoder.info().scale_num = 1;
    decoder.info().scale_denom = static_cast<unsigned int>(denominator);
    decoder.start(gallerio::JpegDecoder::Output::Bgrx);
    QImage image(decoder.outputWidth(), decoder.outputHeight(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        decoder.readRow(image.scanLine(y));
    decoder.finish();
    if (pane.isEmpty())
        return image;
    return image.scaled(pane, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void makeLibrary(Fixture& f)
{
    for (int l = 0; l < kLibraries; ++l) {
        f.libraries << f.dir.path() + QStringLiteral("/Graphics/library%1").arg(l);
        QDir().mkpath(f.libraries.back());
    }
    struct Group {
        int count;
        int w;
        int h;
        imaging_test::JpegOptions options;
        bool bmp;
    };
    const Group groups[] = {
        {50, 640, 480, {.h = 2, .v = 2, .quality = 85}, false},
        {40, 640, 480, {.h = 1, .v = 1, .quality = 85}, false},
        {40, 1920, 1080, {.h = 2, .v = 2, .quality = 85}, false},
        {20, 1920, 1080, {.h = 1, .v = 1, .quality = 85}, false},
        {10, 1920, 1080, {.h = 2, .v = 2, .progressive = true, .quality = 85}, false},
        {12, 4000, 3000, {.h = 2, .v = 2, .quality = 85}, false},
        {8, 4000, 3000, {.h = 1, .v = 1, .quality = 85}, false},
        {10, 640, 480, {}, true},
        {10, 800, 600, {.h = 2, .v = 2, .quality = 85}, false},
    };
    int index = 0;
    for (const Group& g : groups) {
        // Two different pictures per group are enough for the decoder; names keep files apart.
        QByteArray encoded[2];
        for (int s = 0; s < 2; ++s) {
            const QImage picture = benchPicture(g.w, g.h, std::uint32_t(index + s));
            encoded[s] =
                g.bmp ? imaging_test::bmpBytes(picture.convertToFormat(QImage::Format_RGB888))
                      : imaging_test::encodeJpeg(picture, g.options);
        }
        for (int i = 0; i < g.count; ++i, ++index) {
            const QString name = QStringLiteral("p%1 %2x%3%4")
                                     .arg(index, 3, 10, QLatin1Char('0'))
                                     .arg(g.w)
                                     .arg(g.h)
                                     .arg(g.bmp ? ".bmp" : ".jpg");
            // Each library gets every kind of picture.
            imaging_test::writeBytes(f.libraries[index % kLibraries] + '/' + name, encoded[i % 2]);
        }
    }
    gallerio::PictureLibrary library(f.fs);
    for (const QString& folder : f.libraries)
        f.names.push_back(library.listPictures(folder));

    for (const QSize size : {QSize(1920, 1080), QSize(4000, 3000)}) {
        const QString folder = f.dir.path() + QStringLiteral("/preview%1").arg(size.width());
        QDir().mkpath(folder);
        // Captures are saved at quality 100.
        imaging_test::JpegOptions options;
        if (g_screenContent)
            options.quality = 100;
        imaging_test::writeBytes(
            folder + "/sea.jpeg",
            imaging_test::encodeJpeg(benchPicture(size.width(), size.height(), 77), options));
        (size.width() == 1920 ? f.preview1080 : f.preview4000) = folder + "/sea.mwx";
    }
}

double clockMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Per-iteration samples of each road: CPU time of the process (every thread) and wall time.
struct Samples {
    std::vector<double> cpu;
    std::vector<double> wall;
    std::vector<double> callerCpu; // of the calling thread alone
};
std::map<std::string, Samples> g_samples;

struct Road {
    std::string name;
    std::function<void()> run;
};

void runRoads(benchmark::State& state, const std::string& prefix, const std::vector<Road>& roads)
{
    std::size_t iteration = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < roads.size(); ++k) {
            const Road& road = roads[(k + iteration) % roads.size()];
            const double cpu0 = clockMs(CLOCK_PROCESS_CPUTIME_ID);
            const double caller0 = clockMs(CLOCK_THREAD_CPUTIME_ID);
            const double wall0 = clockMs(CLOCK_MONOTONIC);
            road.run();
            Samples& s = g_samples[prefix + road.name];
            s.cpu.push_back(clockMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0);
            s.callerCpu.push_back(clockMs(CLOCK_THREAD_CPUTIME_ID) - caller0);
            s.wall.push_back(clockMs(CLOCK_MONOTONIC) - wall0);
        }
        ++iteration;
    }
    for (const Road& road : roads) {
        const Samples& s = g_samples[prefix + road.name];
        state.counters[road.name + "_cpu_ms"] = median(s.cpu);
        state.counters[road.name + "_wall_ms"] = median(s.wall);
    }
}

// A full-size decode into target, which is reallocated only when the size changes.
void decodeInto(const QByteArray& data, const QString& path, QImage& target, QImage::Format format)
{
    gallerio::JpegDecoder decoder(data, path);
    decoder.readHeader();
    decoder.start(format == QImage::Format_RGB32 ? gallerio::JpegDecoder::Output::Bgrx
                                                 : gallerio::JpegDecoder::Output::Bgr);
    if (target.width() != decoder.outputWidth() || target.height() != decoder.outputHeight() ||
        target.format() != format)
        target = QImage(decoder.outputWidth(), decoder.outputHeight(), format);
    for (int y = 0; y < target.height(); ++y)
        decoder.readRow(target.scanLine(y));
    decoder.finish();
}

double meanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) {
            const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

bool g_checksFailed = false;
void check(bool ok, const char* what)
{
    if (!ok) {
        std::printf("CHECK FAILED: %s\n", what);
        g_checksFailed = true;
    }
}

void BM_Preview(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const QString& owner = width == 1920 ? g_fixture->preview1080 : g_fixture->preview4000;
    const QString path = platform::replaceExtension(owner, ".jpeg");
    const QSize pane(398, 291);
    QImage reused;
    const auto reference = [&] {
        decodeInto(g_fixture->fs.readFile(path), path, reused, QImage::Format_RGB32);
        return reused.scaled(pane, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const auto fresh = [&] {
        QImage image;
        decodeInto(g_fixture->fs.readFile(path), path, image, QImage::Format_RGB32);
        return image.scaled(pane, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const auto floor = [&] {
        return decodeReduced(g_fixture->fs.readFile(path), path, 8, QSize());
    };
    // Once: the roads show the same picture; the floor is the 1/8 decode.
    const QImage ours = gallerio::loadPreview(g_fixture->fs, owner);
    check(ours.size() == pane && meanDifference(ours, reference()) < 6 &&
              meanDifference(ours, fresh()) < 6,
          "preview roads show the same picture");
    check(floor().width() == (width + 7) / 8, "preview floor is the 1/8 decode");
    runRoads(
        state, "preview" + std::to_string(width) + "/",
        {{"ours", [&] { benchmark::DoNotOptimize(gallerio::loadPreview(g_fixture->fs, owner)); }},
         {"reference", [&] { benchmark::DoNotOptimize(reference()); }},
         {"fresh", [&] { benchmark::DoNotOptimize(fresh()); }},
         {"floor", [&] { benchmark::DoNotOptimize(floor()); }}});
}

QImage referenceTile(const QString& path, QImage& reused)
{
    const QByteArray data = g_fixture->fs.readFile(path);
    if (gallerio::PictureDecoder::kindOf(path) == gallerio::PictureDecoder::Kind::Bmp) {
        return gallerio::BitmapResize_Bilinear(gallerio::PictureDecoder::decodeFullSize(
                                                   data, gallerio::PictureDecoder::Kind::Bmp, path),
                                               50, 36);
    }
    decodeInto(data, path, reused, QImage::Format_BGR888);
    return gallerio::BitmapResize_Bilinear(reused, 50, 36);
}

void BM_Sheet(benchmark::State& state)
{
    // threads: 0 is the picture jobs, one per core; 1 the calling thread alone.
    const auto rebuild = [](int threads) {
        std::vector<QByteArray> sheets;
        // One object for the five, as the start-up rebuild has.
        gallerio::PictureLibrary library(g_fixture->fs, threads);
        for (int l = 0; l < kLibraries; ++l) {
            sheets.push_back(library.build(g_fixture->libraries[l], g_fixture->names[l]).thumbBmp);
        }
        return sheets;
    };
    QImage reused;
    const auto everyPicture = [](const std::function<void(const QString&)>& fn) {
        for (int l = 0; l < kLibraries; ++l)
            for (const QString& name : g_fixture->names[l])
                fn(g_fixture->libraries[l] + '/' + name);
    };
    const auto floorOf = [](const QString& path) {
        const QByteArray data = g_fixture->fs.readFile(path);
        if (gallerio::PictureDecoder::kindOf(path) == gallerio::PictureDecoder::Kind::Bmp)
            return gallerio::PictureDecoder::readBmp(data, path);
        return decodeReduced(data, path, 8, QSize());
    };

    // Once: the pool writes the bytes of one thread; the references' tiles are the sheet's.
    check(rebuild(0) == rebuild(1), "sheets on the pool are the bytes of one thread");
    {
        platform::FileSystem fs;
        gallerio::PictureLibrary library(fs, 1);
        bool same = true;
        everyPicture([&](const QString& path) {
            const QImage tile = library.tile(path);
            same = same && referenceTile(path, reused) == tile &&
                   gallerio::BitmapResize_Bilinear(
                       gallerio::PictureDecoder::decodeFullSize(
                           fs.readFile(path), gallerio::PictureDecoder::kindOf(path), path),
                       50, 36) == tile;
        });
        check(same, "reference tiles are the sheet's tiles");
        bool reduced = true;
        everyPicture([&](const QString& path) {
            const QImage image = floorOf(path);
            const QSize full = QImageReader(path).size();
            reduced = reduced && !image.isNull() &&
                      (gallerio::PictureDecoder::kindOf(path) == gallerio::PictureDecoder::Kind::Bmp
                           ? image.size() == full
                           : image.width() == (full.width() + 7) / 8);
        });
        check(reduced, "the floor decodes every picture at 1/8");
    }

    runRoads(state, "sheet/",
             {{"pool", [&] { benchmark::DoNotOptimize(rebuild(0)); }},
              {"one_thread", [&] { benchmark::DoNotOptimize(rebuild(1)); }},
              {"reference",
               [&] {
                   everyPicture([&](const QString& path) {
                       benchmark::DoNotOptimize(referenceTile(path, reused));
                   });
               }},
              {"fresh",
               [&] {
                   everyPicture([&](const QString& path) {
                       benchmark::DoNotOptimize(gallerio::BitmapResize_Bilinear(
                           gallerio::PictureDecoder::decodeFullSize(
                               g_fixture->fs.readFile(path), gallerio::PictureDecoder::kindOf(path),
                               path),
                           50, 36));
                   });
               }},
              {"floor", [&] {
                   everyPicture(
                       [&](const QString& path) { benchmark::DoNotOptimize(floorOf(path)); });
               }}});
}

BENCHMARK(BM_Preview)->Arg(1920)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_Sheet)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(qEnvironmentVariableIsSet("ITERATIONS")
                     ? qEnvironmentVariableIntValue("ITERATIONS")
                     : 5);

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

// The peak resident memory that fn adds: VmHWM is reset to the current size through
// /proc/self/clear_refs ("5"), so the peak afterwards minus the size before is what fn took.
template <class Fn> double peakMegabytesOf(Fn fn)
{
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
    }
    const long before = statusKb("VmRSS");
    fn();
    const long peak = statusKb("VmHWM");
    return (peak - before) / 1024.0;
}

// Child mode: a fresh process, so that no heap kept from generating the library hides the
// peak. Fonts are loaded by a one-picture sheet first; then VmHWM is reset to the current size
// and the peak minus the size before is what one road over the whole library took.
int measureMemory(const QString& graphics, const QString& road)
{
    platform::FileSystem fs;
    gallerio::PictureLibrary warm(fs);
    QStringList libraries;
    for (const QString& sub : QDir(graphics).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        libraries << graphics + '/' + sub;
    warm.build(libraries[0], warm.listPictures(libraries[0]).mid(0, 1));
    const double peak = peakMegabytesOf([&] {
        for (const QString& library : libraries) {
            const QStringList names = warm.listPictures(library);
            if (road == "sheet") {
                gallerio::PictureLibrary builder(fs);
                benchmark::DoNotOptimize(builder.build(library, names));
                continue;
            }
            for (const QString& name : names) {
                const QString path = library + '/' + name;
                benchmark::DoNotOptimize(gallerio::BitmapResize_Bilinear(
                    gallerio::PictureDecoder::decodeFullSize(
                        fs.readFile(path), gallerio::PictureDecoder::kindOf(name), path),
                    50, 36));
            }
        }
    });
    std::printf("%.1f\n", peak);
    return 0;
}

QString measureInChild(const QString& library, const QString& road)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--memory"), library, road});
    if (!child.waitForFinished(300000) || child.exitCode() != 0)
        return QStringLiteral("(failed)");
    return QString::fromLatin1(child.readAllStandardOutput()).trimmed();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the sheet's labels need fonts
    if (argc == 4 && std::string(argv[1]) == "--memory")
        return measureMemory(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (qEnvironmentVariableIsSet("NOISE_BITS"))
        g_noiseBits = qEnvironmentVariableIntValue("NOISE_BITS");
    g_screenContent = qgetenv("CONTENT") == "screen";

    Fixture fixture;
    std::printf("generating %d libraries of 40 pictures...\n", kLibraries);
    makeLibrary(fixture);
    g_fixture = &fixture;

    const QString graphics = fixture.dir.path() + "/Graphics";
    const QString sheetPeak = measureInChild(graphics, "sheet");
    const QString referencePeak = measureInChild(graphics, "reference");

    benchmark::RunSpecifiedBenchmarks();

    const auto m = [](const std::string& key, bool wall = false) {
        const auto it = g_samples.find(key);
        return it == g_samples.end() ? 0.0 : median(wall ? it->second.wall : it->second.cpu);
    };
    const auto ratio = [&](const char* what, const std::string& a, const std::string& b, bool wall,
                           const char* goal) {
        if (m(a, wall) <= 0 || m(b, wall) <= 0)
            return;
        std::printf("  %-44s %7.3f   (%.1f / %.1f ms)%s%s\n", what, m(a, wall) / m(b, wall),
                    m(a, wall), m(b, wall), *goal ? "   goal " : "", goal);
    };
    std::printf("\nratios of medians, roads interleaved in one run (CPU time unless wall):\n");
    for (const char* size : {"1920", "4000"}) {
        const std::string p = std::string("preview") + size + "/";
        std::printf(" preview %s:\n", size);
        ratio("ours / full decode into a reused buffer", p + "ours", p + "reference", false, "");
        ratio("ours / full decode into a new image", p + "ours", p + "fresh", false, "");
        ratio("ours / 1/8 reduced decode (floor)", p + "ours", p + "floor", false, "");
    }
    std::printf(" sheets, %d libraries of 40:\n", kLibraries);
    ratio("wall: pool / one thread", "sheet/pool", "sheet/one_thread", true, "<= 0.6");
    // Where other programs keep the cores busy, the scheduler gives this process one share
    // whatever its threads (sched_autogroup), and the wall ratio shows the share, not the pool.
    // The CPU split bounds the wall time on an idle machine: the calling thread's part, or the
    // workers' part spread over the pool.
    {
        const Samples& pool = g_samples["sheet/pool"];
        const double caller = median(pool.callerCpu);
        const double workers = m("sheet/pool") - caller;
        const double idle =
            std::max(caller, workers / gallerio::PictureJob::pool().maxThreadCount());
        if (m("sheet/one_thread") > 0)
            std::printf("  %-44s %7.3f   (max(%.1f, %.1f / %d) / %.1f ms)\n",
                        "idle-machine wall from the CPU split, pool / one",
                        idle / m("sheet/one_thread"), caller, workers,
                        gallerio::PictureJob::pool().maxThreadCount(), m("sheet/one_thread"));
    }
    ratio("CPU: pool / 1/8 reduced decode", "sheet/pool", "sheet/floor", false, "<= 1.1");
    ratio("CPU: one thread / 1/8 reduced decode", "sheet/one_thread", "sheet/floor", false, "");
    ratio("CPU: pool / full decode into a reused buffer", "sheet/pool", "sheet/reference", false,
          "");
    ratio("CPU: pool / full decode into a new image", "sheet/pool", "sheet/fresh", false, "");
    std::printf("peak memory added while building the sheets:  %s MB (goal < 16)\n",
                qPrintable(sheetPeak));
    std::printf("peak memory added by the full-decode road:    %s MB\n", qPrintable(referencePeak));
    std::printf(g_checksFailed ? "SOME ROADS GAVE WRONG OUTPUT\n"
                               : "every road's output checked\n");
    benchmark::Shutdown();
    return g_checksFailed ? 1 : 0;
}
