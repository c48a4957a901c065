// SPDX-License-Identifier: GPL-3.0-or-later
// Entering a folder of 10,000 works with as many memos and pictures beside them: the reader's
// reading plus the list-item building, and the main window's FDCHECK with its list rebuild,
// against a bare readdir and a QDir entry list of the same folder. The roads run interleaved in
// one loop (the order turns from one iteration to the next); each road's output is checked
// once; the medians and their ratios are printed at the end.
//   build/bench/works/works_bench
#include "launcher/imaging/TForm14.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TForm2.h"
#include "launcher/works/WorksFolderReader.h"
#include "platform/widgets/RealServices.h"
#include "platform/widgets/VclListBox.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace
{

constexpr int kWorks = 10000;

QString makeFolder(std::unique_ptr<QTemporaryDir>& dir)
{
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < kWorks; ++i) {
            const QString base = dir->path() + QStringLiteral("/作品%1").arg(i, 5, 10, QChar('0'));
            for (const char* ext : {".mwx", ".txt", ".jpeg"}) {
                QFile f(base + QLatin1String(ext));
                f.open(QIODevice::WriteOnly);
            }
        }
    }
    // A classroom folder at rest: not changed in the last seconds (a folder changed just now is
    // read again at each lookup of a missing name).
    const timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(dir->path()).constData(), old, 0);
    return dir->path();
}

const QString& folder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static const QString path = makeFolder(dir);
    return path;
}

// A second folder like the first: the main window reads a folder again only when it changes.
const QString& otherFolder()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static const QString path = makeFolder(dir);
    return path;
}

int bareReaddir()
{
    DIR* dir = ::opendir(QFile::encodeName(folder()).constData());
    int n = 0;
    while (const dirent* e = ::readdir(dir))
        n += e->d_name[0] != '.';
    ::closedir(dir);
    return n;
}

// The thread's CPU time, kernel time included: on a busy machine it shows what the road costs
// where the wall time shows the machine's other work as well.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::map<std::string, std::vector<double>> g_samples;
bool g_failed = false;

void check(bool ok, const char* what)
{
    if (!ok) {
        std::printf("CHECK FAILED: %s\n", what);
        g_failed = true;
    }
}

void EnterFolderRoads(benchmark::State& state)
{
    platform::RealServices real;
    gallerio::TForm1 Form1(real.services());
    gallerio::TForm14 Form14(real.services(), &Form1);
    gallerio::TForm2 Form2(real.services(), &Form1);
    Form1.setWindows(&Form14, &Form2);
    // The pane holds the date memo, as after start-up: FDCHECK names today's.
    platform::FileSystem files;
    gallerio::WorksFolderReader reader(files);
    reader.applyFilePath(folder());
    bool first = true;

    const auto qdirList = [] {
        return QDir(folder()).entryList({QStringLiteral("*.mwx")}, QDir::Files, QDir::NoSort);
    };
    const auto enter = [&] {
        reader.update();
        return gallerio::worksListItems(reader.names());
    };
    // The main window reads a folder again only when it changes: it goes back and forth.
    const auto fdcheck = [&] {
        Form1.FDCHECK(first ? folder() : otherFolder());
        first = !first;
        return Form1.ListBox1->count();
    };
    // Once: every road sees the whole folder.
    check(bareReaddir() == 3 * kWorks, "readdir lists every file");
    check(qdirList().size() == kWorks, "QDir lists every work");
    check(enter().size() == kWorks && enter().first() == QStringLiteral("作品00000.mwx"),
          "the reader lists every work in order");
    check(fdcheck() == kWorks &&
              Form1.ListBox1->itemText(kWorks - 1) == QStringLiteral("作品09999.mwx"),
          "FDCHECK fills the works list");

    const std::pair<const char*, std::function<void()>> roads[] = {
        {"readdir", [] { benchmark::DoNotOptimize(bareReaddir()); }},
        {"qdir", [&] { benchmark::DoNotOptimize(qdirList()); }},
        {"enter", [&] { benchmark::DoNotOptimize(enter()); }},
        {"fdcheck", [&] { benchmark::DoNotOptimize(fdcheck()); }},
    };
    constexpr std::size_t n = std::size(roads);
    std::size_t iteration = 0;
    for (auto _ : state) {
        for (std::size_t k = 0; k < n; ++k) {
            const auto& road = roads[(k + iteration) % n];
            const auto t0 = std::chrono::steady_clock::now();
            const double cpu0 = threadCpuMs();
            road.second();
            g_samples[std::string("cpu/") + road.first].push_back(threadCpuMs() - cpu0);
            g_samples[road.first].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                    .count());
        }
        ++iteration;
    }
    for (const auto& road : roads)
        state.counters[std::string(road.first) + "_ms"] = median(g_samples[road.first]);
}
BENCHMARK(EnterFolderRoads)->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    folder();
    otherFolder();
    benchmark::RunSpecifiedBenchmarks();
    const auto m = [](const std::string& road) { return median(g_samples[road]); };
    const auto ratio = [&](const char* what, const std::string& a, const std::string& b) {
        if (m(a) > 0 && m(b) > 0)
            std::printf("  %-40s %6.2f   (%.2f / %.2f ms)\n", what, m(a) / m(b), m(a), m(b));
    };
    for (const std::string kind : {"cpu/", ""}) {
        std::printf("\nratios of medians of %s time, roads interleaved in one run:\n",
                    kind.empty() ? "wall" : "CPU");
        ratio("enter / bare readdir", kind + "enter", kind + "readdir");
        ratio("enter / QDir entry list", kind + "enter", kind + "qdir");
        ratio("FDCHECK with the list rebuild / readdir", kind + "fdcheck", kind + "readdir");
    }
    std::printf(g_failed ? "SOME ROADS GAVE WRONG OUTPUT\n" : "every road's output checked\n");
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
