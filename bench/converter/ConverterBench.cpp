// SPDX-License-Identifier: GPL-3.0-or-later
// Recodio's figures, every comparison with its roads interleaved in one loop (A B A B …),
// medians and their ratios from the same run:
//   rewrite: CharsetRewrite::rewrite of a 500 KB Shift_JIS page against glibc iconv() alone on
//            the same bytes into a buffer made beforehand (no declaration, no line breaks);
//   batch:   1,000 pages of 50 KB through the window's button (TForm1::SpeedButton1Click),
//            against the road of a read, a rewrite and a durable replace per page
//            (FileSystem::readFile and writeFile, the batch before it paid once per batch), and
//            against `nkf -w --overwrite` on the same files when nkf is installed;
//   memory:  the peak that converting one 50 MB page through the window adds above idle,
//            measured in a fresh child process.
//   build/bench/converter/converter_bench [rounds]
// Against the window's batch of an older build, interleaved process by process:
//   bench/converter/against-base.sh OLD_converter_bench build/bench/converter/converter_bench

#include "converter/CharsetRewrite.h"
#include "converter/TForm1.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/ErrorHandler.h"
#include "platform/FileSystem.h"
#include "platform/QtScreen.h"
#include "platform/RealShell.h"
#include "platform/Services.h"
#include "platform/Sound.h"
#include "platform/widgets/FileCopier.h"
#include "platform/widgets/QtDialogs.h"
#include "platform/widgets/QtSound.h"
#include "platform/widgets/RealServices.h"
#include "portable/TextCodec.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iconv.h>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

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
    int line = 0;
    // Two bytes per character but the markup: grow the text until its encoding is big enough.
    while (portable::encodeCp932(text).size() < size - 200) {
        const qsizetype missing = size - 200 - portable::encodeCp932(text).size();
        const int lines = std::max<int>(1, int(missing / 150));
        for (int k = 0; k < lines; ++k)
            text += sentence.arg(++line);
    }
    text += QStringLiteral("</body>\n</html>\n");
    return portable::encodeCp932(text);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

double secondsOf(const std::function<void()>& road)
{
    const auto start = Clock::now();
    road();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// glibc iconv() alone, code page 932 to UTF-8.
QByteArray iconvUtf8(iconv_t cd, const QByteArray& in, std::string& out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* ip = const_cast<char*>(in.constData());
    size_t il = size_t(in.size());
    char* op = out.data();
    size_t ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1))
        return {};
    return QByteArray(out.data(), qsizetype(out.size() - ol));
}

void rewriteFigures(int rounds)
{
    const QByteArray page = shiftJisPage(500 * 1024, 0);
    const iconv_t cd = iconv_open("UTF-8", "CP932");
    std::string buffer(size_t(page.size()) * 3, '\0');
    // Each road's output checked once, so that a fast wrong road cannot win.
    const QString text = portable::decodeCp932(page);
    QString expected = text;
    expected.replace(QLatin1String("charset=Shift_JIS"), QLatin1String("charset=UTF-8"));
    expected.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    if (recodio::CharsetRewrite::rewrite(page) != "\xEF\xBB\xBF" + expected.toUtf8() ||
        iconvUtf8(cd, page, buffer) != text.toUtf8()) {
        std::printf("rewrite: a road gave the wrong bytes\n");
        return;
    }
    std::vector<double> ours, reference;
    for (int r = 0; r < rounds * 40; ++r) {
        ours.push_back(secondsOf([&] {
            std::optional<QByteArray> out = recodio::CharsetRewrite::rewrite(page);
            benchmark::DoNotOptimize(out);
        }));
        reference.push_back(secondsOf([&] {
            QByteArray out = iconvUtf8(cd, page, buffer);
            benchmark::DoNotOptimize(out);
        }));
    }
    iconv_close(cd);
    std::printf("rewrite of a 500 KB page: ours %.3f ms, iconv() %.3f ms (medians of %zu)\n",
                median(ours) * 1e3, median(reference) * 1e3, ours.size());
    std::printf("  iconv() / rewrite = %.2f (goal >= 1.5)\n", median(reference) / median(ours));
}

// A folder of 1,000 pages of 50 KB, written afresh before every road.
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
    QString path(int i) const { return m_dir.filePath(name(i)); }
    const QByteArray& original(int i) const { return m_pages[i % m_pages.size()]; }
    void reset() const
    {
        for (int i = 0; i < kFiles; ++i) {
            QFile f(path(i));
            f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            f.write(original(i));
        }
        // The pages' own writing is not part of any road.
        ::sync();
    }

private:
    QTemporaryDir m_dir;
    QList<QByteArray> m_pages;
};

// Every page of the folder must hold what check says it should.
bool allPages(const Batch& b, const std::function<bool(int, const QByteArray&)>& check)
{
    for (int i = 0; i < Batch::kFiles; ++i) {
        QFile f(b.path(i));
        if (!f.open(QIODevice::ReadOnly) || !check(i, f.readAll()))
            return false;
    }
    return true;
}

void batchFigures(int rounds, bool windowOnly)
{
    Batch b;
    platform::RealServices real;
    b.reset();
    recodio::TForm1 form(real.services(), b.folder());
    form.FormShow();
    const QString nkf = QStandardPaths::findExecutable(QStringLiteral("nkf"));
    QStringList nkfArguments = {QStringLiteral("-w"), QStringLiteral("--overwrite")};
    for (int i = 0; i < Batch::kFiles; ++i)
        nkfArguments << b.path(i);

    const auto window = [&] { form.SpeedButton1Click(); };
    const auto perPage = [&] {
        for (int i = 0; i < Batch::kFiles; ++i) {
            const QString path = QDir(b.folder()).filePath(b.name(i));
            const std::optional<QByteArray> out =
                recodio::CharsetRewrite::rewrite(real.services().files.readFile(path));
            if (out)
                real.services().files.writeFile(path, *out);
        }
    };
    const auto nkfRoad = [&] { QProcess::execute(nkf, nkfArguments); };
    const auto converted = [&](int i, const QByteArray& bytes) {
        return bytes == recodio::CharsetRewrite::rewrite(b.original(i));
    };
    const auto nkfText = [&](int i, const QByteArray& bytes) {
        return QString::fromUtf8(bytes) == portable::decodeCp932(b.original(i));
    };

    struct Road {
        const char* name;
        std::function<void()> run;
        std::function<bool(int, const QByteArray&)> check;
        std::vector<double> seconds;
    };
    std::vector<Road> roads = {{"window batch", window, converted, {}},
                               {"durable replace per page", perPage, converted, {}}};
    if (windowOnly)
        roads.resize(1);
    else if (!nkf.isEmpty())
        roads.push_back({"nkf -w --overwrite", nkfRoad, nkfText, {}});
    for (int r = 0; r < rounds; ++r) {
        for (Road& road : roads) {
            b.reset();
            road.seconds.push_back(secondsOf(road.run));
            if (r == 0 && !allPages(b, road.check)) {
                std::printf("batch: road \"%s\" gave the wrong bytes\n", road.name);
                return;
            }
        }
    }
    if (windowOnly) {
        std::printf("window-batch-ms %.1f\n", median(roads[0].seconds) * 1e3);
        return;
    }
    std::printf("batch of 1,000 pages of 50 KB (medians of %d interleaved rounds):\n", rounds);
    for (const Road& road : roads)
        std::printf("  %-26s %8.1f ms\n", road.name, median(road.seconds) * 1e3);
    const double ours = median(roads[0].seconds);
    std::printf("  window / durable replace per page = %.2f (goal <= 0.5)\n",
                ours / median(roads[1].seconds));
    if (roads.size() > 2)
        std::printf("  window / nkf --overwrite = %.2f (goal <= 1.0)\n",
                    ours / median(roads[2].seconds));
    else
        std::printf("  nkf is not installed: no nkf figure\n");
    if (form.ListBox9->count() != Batch::kFiles)
        std::printf("  (the window logged %d pages, not %d)\n", form.ListBox9->count(),
                    Batch::kFiles);
}

qint64 peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// In a fresh process: the window converts one big page; prints the peak added above idle.
int measureMemory(const QString& folder)
{
    platform::RealServices real;
    recodio::TForm1 form(real.services(), folder);
    form.FormShow();
    const qint64 idle = peakKb();
    form.SpeedButton1Click();
    const qint64 peak = peakKb();
    std::printf("%lld %d\n", static_cast<long long>(peak - idle), form.ListBox9->count());
    return 0;
}

void memoryFigures()
{
    QTemporaryDir dir;
    const QByteArray page = shiftJisPage(50 * 1024 * 1024, 0);
    {
        QFile f(dir.filePath(QStringLiteral("big.htm")));
        f.open(QIODevice::WriteOnly);
        f.write(page);
    }
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), dir.path()});
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::printf("memory: the child failed\n");
        return;
    }
    const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split(' ');
    const double addedMb = out.value(0).toDouble() / 1024.0;
    const double sizeMb = double(page.size()) / (1024.0 * 1024.0);
    QFile f(dir.filePath(QStringLiteral("big.htm")));
    f.open(QIODevice::ReadOnly);
    const bool right = f.readAll() == recodio::CharsetRewrite::rewrite(page);
    std::printf("a %.1f MB page through the window: %.1f MB above idle = %.2f x its size "
                "(goal <= 1.5)%s\n",
                sizeMb, addedMb, addedMb / sizeMb, right ? "" : "  (WRONG BYTES)");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--memory")
        return measureMemory(QString::fromLocal8Bit(argv[2]));
    // The window's batch alone, for bench/converter/against-base.sh.
    if (argc == 2 && std::string(argv[1]) == "--window-batch") {
        batchFigures(3, true);
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    rewriteFigures(rounds);
    batchFigures(rounds, false);
    memoryFigures();
    return 0;
}
