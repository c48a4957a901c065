// The rewrite a child waits for, against glibc iconv() on the same bytes in the same run.
//   build/bench/converter/converter_bench
// prints each benchmark and, at the end, the ratios.

#include "converter/CharsetRewrite.h"
#include "converter/TForm1.h"
#include "platform/widgets/QtSound.h"
#include "platform/widgets/QtDialogs.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/ErrorHandler.h"
#include "platform/widgets/FileCopier.h"
#include "platform/FileSystem.h"
#include "platform/QtScreen.h"
#include "platform/RealShell.h"
#include "platform/Services.h"
#include "platform/Sound.h"
#include "platform/TextCodec.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <iconv.h>
#include <map>
#include <string>

namespace
{

// A school page: markup in ASCII, text in Japanese, LF breaks, about size bytes.
QByteArray shiftJisPage(qsizetype size, int seed)
{
    const QString sentence =
        QStringLiteral("<p>タートルが　まえに　すすみます。かめの　え　を　かきました。"
                       "ＭｉｃｒｏＷｏｒｌｄｓ　ＥＸ　で　つくった　さくひん　です。%1</p>\n");
    QString text = QStringLiteral("<html>\n<head>\n<meta http-equiv=\"Content-Type\" "
                                  "content=\"text/html; charset=Shift_JIS\">\n"
                                  "<title>さくひん %1</title>\n</head>\n<body>\n")
                       .arg(seed);
    QByteArray bytes;
    int line = 0;
    while (platform::encodeCp932(text).size() < size - 200)
        for (int k = 0; k < 200; ++k)
            text += sentence.arg(++line);
    text += QStringLiteral("</body>\n</html>\n");
    bytes = platform::encodeCp932(text);
    return bytes;
}

const QByteArray& page500k()
{
    static const QByteArray page = shiftJisPage(500 * 1024, 0);
    return page;
}

void BM_Rewrite500K(benchmark::State& state)
{
    const QByteArray& page = page500k();
    for (auto _ : state) {
        std::optional<QByteArray> out = recodio::CharsetRewrite::rewrite(page);
        benchmark::DoNotOptimize(out);
        if (!out)
            state.SkipWithError("not rewritten");
    }
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_Rewrite500K)->Unit(benchmark::kMicrosecond);

// The reference: glibc iconv() alone, code page 932 to UTF-8, into a buffer made beforehand.
void BM_IconvReference500K(benchmark::State& state)
{
    const QByteArray& page = page500k();
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    std::string out(size_t(page.size()) * 3, '\0');
    for (auto _ : state) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(page.constData());
        size_t inLeft = size_t(page.size());
        char* o = out.data();
        size_t outLeft = out.size();
        if (iconv(cd, &in, &inLeft, &o, &outLeft) == size_t(-1))
            state.SkipWithError("iconv failed");
        benchmark::DoNotOptimize(o);
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * page.size());
}
BENCHMARK(BM_IconvReference500K)->Unit(benchmark::kMicrosecond);

// A folder of 1,000 pages of 50 KB, written afresh before every round.
class Batch
{
public:
    static constexpr int kFiles = 1000;
    Batch()
    {
        for (int i = 0; i < 8; ++i)
            m_pages << shiftJisPage(50 * 1024, i);
    }
    QString folder() const { return m_dir.path(); }
    QString name(int i) const
    {
        return QStringLiteral("page%1.htm").arg(i, 4, 10, QLatin1Char('0'));
    }
    void reset() const
    {
        for (int i = 0; i < kFiles; ++i) {
            QFile f(m_dir.filePath(name(i)));
            f.open(QIODevice::WriteOnly);
            f.write(m_pages[i % m_pages.size()]);
        }
    }
    qint64 bytes() const { return qint64(kFiles) * m_pages[0].size(); }

private:
    QTemporaryDir m_dir;
    QList<QByteArray> m_pages;
};

Batch& batch()
{
    static Batch b;
    return b;
}

// What the button does for each file, without the window: read, rewrite, replace.
void BM_Batch1000x50K(benchmark::State& state)
{
    Batch& b = batch();
    platform::FileSystem files;
    for (auto _ : state) {
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
        for (int i = 0; i < Batch::kFiles; ++i) {
            const QString path = QDir(b.folder()).filePath(b.name(i));
            const std::optional<QByteArray> out =
                recodio::CharsetRewrite::rewrite(files.readFile(path));
            if (out)
                files.writeFile(path, *out);
        }
    }
    state.SetBytesProcessed(state.iterations() * b.bytes());
}
BENCHMARK(BM_Batch1000x50K)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same batch with iconv() as the converter (no declaration change, no line breaks).
void BM_BatchIconvReference1000x50K(benchmark::State& state)
{
    Batch& b = batch();
    platform::FileSystem files;
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    for (auto _ : state) {
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
        for (int i = 0; i < Batch::kFiles; ++i) {
            const QString path = QDir(b.folder()).filePath(b.name(i));
            QByteArray in = files.readFile(path);
            QByteArray out(in.size() * 3, '\0');
            char* ip = in.data();
            size_t il = size_t(in.size());
            char* op = out.data();
            size_t ol = size_t(out.size());
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            iconv(cd, &ip, &il, &op, &ol);
            out.truncate(out.size() - qsizetype(ol));
            files.writeFile(path, out);
        }
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * b.bytes());
}
BENCHMARK(BM_BatchIconvReference1000x50K)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole batch as the child sees it: the window's button over 1,000 selected files.
void BM_WindowBatch1000x50K(benchmark::State& state)
{
    Batch& b = batch();
    platform::FileSystem files;
    platform::SystemEnvironment environment;
    platform::SystemClock clock;
    platform::QtSound sound;
    platform::QtDialogs dialogs;
    platform::ErrorHandler errors(dialogs);
    platform::QtCursor cursor;
    platform::RealShell shell;
    platform::FileCopier copier(files, dialogs);
    platform::QtScreenGrabber screen;
    platform::QtClipboard clipboard;
    platform::Services services{files,  environment, clock,  sound,  dialogs,  errors,
                                cursor, shell,       copier, screen, clipboard};
    b.reset();
    recodio::TForm1 form(services, b.folder());
    form.FormShow();
    for (auto _ : state) {
        state.PauseTiming();
        b.reset();
        state.ResumeTiming();
        form.SpeedButton1Click();
    }
    state.SetBytesProcessed(state.iterations() * b.bytes());
}
BENCHMARK(BM_WindowBatch1000x50K)->Unit(benchmark::kMillisecond)->Iterations(3);

// Remembers the times per iteration of each benchmark, for the ratios. The machine may be
// shared: CPU time is the steadier figure, wall time is what a child waits.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            m_wall[run.benchmark_name()] = run.GetAdjustedRealTime();
            m_cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }
    void printRatio(const char* what, const std::string& ours, const std::string& reference)
    {
        if (!m_wall.count(ours) || !m_wall.count(reference) || m_wall[ours] <= 0 ||
            m_cpu[ours] <= 0)
            return;
        std::printf("%s: %.2f times as fast by CPU time, %.2f by wall time\n", what,
                    m_cpu[reference] / m_cpu[ours], m_wall[reference] / m_wall[ours]);
    }

private:
    std::map<std::string, double> m_wall;
    std::map<std::string, double> m_cpu;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("rewrite of a 500 KB Shift_JIS page vs iconv()", "BM_Rewrite500K",
                        "BM_IconvReference500K");
    reporter.printRatio("batch of 1,000 files of 50 KB vs the iconv() batch",
                        "BM_Batch1000x50K/iterations:3",
                        "BM_BatchIconvReference1000x50K/iterations:3");
    reporter.printRatio("window batch of 1,000 files of 50 KB vs the iconv() batch",
                        "BM_WindowBatch1000x50K/iterations:3",
                        "BM_BatchIconvReference1000x50K/iterations:3");
    benchmark::Shutdown();
    return 0;
}
