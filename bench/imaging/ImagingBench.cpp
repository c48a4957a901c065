// Figures are ratios of CPU times against the plain road, measured interleaved in one run:
//   preview: loadPreview against a full-size decode into a new 32-bit image and Qt's smooth scale
//            to the 398 x 291 pane, and against a bare 1/8 reduced decode (the floor);
//   sheet:   PictureLibrary::build over 200 pictures against a full decode of each followed by
//            BitmapResize_Bilinear, and against a 1/8 reduced decode of each (the floor);
//   memory:  the peak that building the sheet once adds, measured in a fresh child process.
// The generated pictures code at about 1.4 bits a pixel at quality 85, like photographs;
// NOISE_BITS=5 in the environment makes them noisier (about 2.75 bits a pixel), NOISE_BITS=0
// smoother. CONTENT=screen makes them like screen captures and clip art instead (captures at
// quality 100).

#include "launcher/imaging/BitmapResize.h"
#include "launcher/imaging/JpegDecoder.h"
#include "launcher/imaging/PictureDecoder.h"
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
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

struct Fixture {
    QTemporaryDir dir;
    platform::FileSystem fs;
    QString library;
    QStringList names;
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
    f.library = f.dir.path() + "/library";
    QDir().mkpath(f.library);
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
            imaging_test::writeBytes(f.library + '/' + name, encoded[i % 2]);
        }
    }
    gallerio::PictureLibrary library(f.fs);
    f.names = library.listPictures(f.library);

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

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The roads run in turn inside every iteration, in an order that changes from one iteration to
// the next, each timed by the thread's CPU clock: other work on the machine then weighs on all
// of them alike. Road 0 is ours, 1 the reference, 2 the floor, 3 (the sheet only) the entropy
// decoding alone, which no decode of the whole file can avoid.
struct Roads {
    double ours = 0;
    double reference = 0;
    double floor = 0;
    double entropy = 0;
};
std::map<std::string, Roads> g_roads;

void runRoads(benchmark::State& state, const std::string& key,
              const std::vector<std::function<void()>>& roads)
{
    std::vector<double> total(roads.size(), 0.0);
    std::size_t iteration = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < roads.size(); ++k) {
            const std::size_t road = (k + iteration) % roads.size();
            const double t0 = threadCpuMs();
            roads[road]();
            total[road] += threadCpuMs() - t0;
        }
        ++iteration;
    }
    const double n = static_cast<double>(iteration);
    Roads r;
    r.ours = total[0];
    r.reference = total[1];
    r.floor = total[2];
    r.entropy = roads.size() > 3 ? total[3] : 0;
    state.counters["ours_ms"] = r.ours / n;
    state.counters["reference_ms"] = r.reference / n;
    state.counters["floor_ms"] = r.floor / n;
    state.counters["ours/reference"] = r.ours / r.reference;
    state.counters["ours/floor"] = r.ours / r.floor;
    if (r.entropy > 0) {
        state.counters["entropy_ms"] = r.entropy / n;
        state.counters["entropy/reference"] = r.entropy / r.reference;
    }
    g_roads[key] = r;
}

void BM_Preview(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const QString& owner = width == 1920 ? g_fixture->preview1080 : g_fixture->preview4000;
    const QString path = platform::replaceExtension(owner, ".jpeg");
    runRoads(state, "preview" + std::to_string(width),
             {[&] { benchmark::DoNotOptimize(gallerio::loadPreview(g_fixture->fs, owner)); },
              [&] {
                  // full-size decode into a new 32-bit image, then Qt's smooth scale to the pane
                  const QByteArray data = g_fixture->fs.readFile(path);
                  benchmark::DoNotOptimize(decodeReduced(data, path, 1, QSize(398, 291)));
              },
              [&] {
                  const QByteArray data = g_fixture->fs.readFile(path);
                  benchmark::DoNotOptimize(decodeReduced(data, path, 8, QSize()));
              }});
}

void BM_Sheet(benchmark::State& state)
{
    gallerio::PictureLibrary library(g_fixture->fs);
    runRoads(
        state, "sheet",
        {[&] { benchmark::DoNotOptimize(library.build(g_fixture->library, g_fixture->names)); },
         [&] {
             // a full decode of each picture into a new image, then BitmapResize_Bilinear
             for (const QString& name : g_fixture->names) {
                 const QString path = g_fixture->library + '/' + name;
                 const QByteArray data = g_fixture->fs.readFile(path);
                 benchmark::DoNotOptimize(gallerio::BitmapResize_Bilinear(
                     gallerio::PictureDecoder::decodeFullSize(
                         data, gallerio::PictureDecoder::kindOf(name), path),
                     50, 36));
             }
         },
         [&] {
             for (const QString& name : g_fixture->names) {
                 const QString path = g_fixture->library + '/' + name;
                 const QByteArray data = g_fixture->fs.readFile(path);
                 if (gallerio::PictureDecoder::kindOf(name) == gallerio::PictureDecoder::Kind::Bmp)
                     benchmark::DoNotOptimize(gallerio::PictureDecoder::readBmp(data, path));
                 else
                     benchmark::DoNotOptimize(decodeReduced(data, path, 8, QSize()));
             }
         },
         [&] {
             // every row skipped but the last: the Huffman decoding of the whole file remains
             for (const QString& name : g_fixture->names) {
                 const QString path = g_fixture->library + '/' + name;
                 const QByteArray data = g_fixture->fs.readFile(path);
                 if (gallerio::PictureDecoder::kindOf(name) ==
                     gallerio::PictureDecoder::Kind::Bmp) {
                     benchmark::DoNotOptimize(gallerio::PictureDecoder::readBmp(data, path));
                     continue;
                 }
                 gallerio::JpegDecoder decoder(data, path);
                 decoder.readHeader();
                 decoder.start(gallerio::JpegDecoder::Output::Bgr);
                 decoder.finishAfterSkipping();
             }
         }});
}

BENCHMARK(BM_Preview)->Arg(1920)->Arg(4000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Sheet)->Unit(benchmark::kMillisecond)->Iterations(3);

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
int measureMemory(const QString& library, const QString& road)
{
    platform::FileSystem fs;
    gallerio::PictureLibrary warm(fs);
    const QStringList names = warm.listPictures(library);
    warm.build(library, names.mid(0, 1));
    const double peak = peakMegabytesOf([&] {
        if (road == "sheet") {
            gallerio::PictureLibrary builder(fs);
            benchmark::DoNotOptimize(builder.build(library, names));
            return;
        }
        for (const QString& name : names) {
            const QString path = library + '/' + name;
            benchmark::DoNotOptimize(gallerio::BitmapResize_Bilinear(
                gallerio::PictureDecoder::decodeFullSize(
                    fs.readFile(path), gallerio::PictureDecoder::kindOf(name), path),
                50, 36));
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
    std::printf("generating the library of 200 pictures...\n");
    makeLibrary(fixture);
    g_fixture = &fixture;

    const QString sheetPeak = measureInChild(fixture.library, "sheet");
    const QString referencePeak = measureInChild(fixture.library, "reference");

    benchmark::RunSpecifiedBenchmarks();

    const auto print = [](const char* what, const std::string& key, const char* goal) {
        const auto it = g_roads.find(key);
        if (it == g_roads.end())
            return;
        const Roads& r = it->second;
        std::printf("  %-18s ours/reference %.3f (goal %s)   ours/floor %.3f\n", what,
                    r.ours / r.reference, goal, r.ours / r.floor);
        if (r.entropy > 0) {
            std::printf("  %-18s entropy decoding alone / reference %.3f\n", what,
                        r.entropy / r.reference);
        }
    };
    std::printf("\nratios of CPU time, roads interleaved in one run:\n");
    print("preview 1920x1080", "preview1920", "<= 0.5");
    print("preview 4000x3000", "preview4000", "<= 0.3");
    print("sheet of 200", "sheet", "<= 0.35");
    std::printf("peak memory added while building the sheet:  %s MB (goal < 16)\n",
                qPrintable(sheetPeak));
    std::printf("peak memory added by the full-decode road:   %s MB\n", qPrintable(referencePeak));
    benchmark::Shutdown();
    return 0;
}
