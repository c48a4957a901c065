// Entering a folder of 10,000 works with as many memos and pictures beside them: the reader's
// reading plus the list-item building, against a bare readdir and a QDir entry list of the same
// folder in the same run. Prints the ratios at the end.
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

#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>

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

void BareReaddir(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(folder());
    for (auto _ : state) {
        DIR* dir = ::opendir(path.constData());
        int n = 0;
        while (const dirent* e = ::readdir(dir))
            n += e->d_name[0] != 0;
        ::closedir(dir);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BareReaddir)->Unit(benchmark::kMillisecond);

void QDirEntryList(benchmark::State& state)
{
    for (auto _ : state) {
        const QStringList names =
            QDir(folder()).entryList({QStringLiteral("*.mwx")}, QDir::Files, QDir::NoSort);
        benchmark::DoNotOptimize(names.size());
    }
}
BENCHMARK(QDirEntryList)->Unit(benchmark::kMillisecond);

void EnterWorksFolder(benchmark::State& state)
{
    platform::FileSystem files;
    gallerio::WorksFolderReader reader(files);
    reader.applyFilePath(folder());
    for (auto _ : state) {
        reader.update();
        const QStringList items = gallerio::worksListItems(reader.names());
        benchmark::DoNotOptimize(items.size());
        if (items.size() != kWorks)
            state.SkipWithError("wrong listing");
    }
}
BENCHMARK(EnterWorksFolder)->Unit(benchmark::kMillisecond);

// The whole of entering a folder in the main window: the reading, the rebuild of the works list
// widget, the date memo and its picture.
void MainWindowFdcheck(benchmark::State& state)
{
    platform::RealServices real;
    gallerio::TForm1 Form1(real.services());
    gallerio::TForm14 Form14(real.services(), &Form1);
    gallerio::TForm2 Form2(real.services(), &Form1);
    Form1.setWindows(&Form14, &Form2);
    // The pane holds the date memo, as after start-up: FDCHECK names today's.
    bool first = true;
    for (auto _ : state) {
        Form1.FDCHECK(first ? folder() : otherFolder());
        first = !first;
        if (Form1.ListBox1->count() != kWorks)
            state.SkipWithError("wrong listing");
    }
}
BENCHMARK(MainWindowFdcheck)->Unit(benchmark::kMillisecond);

// Collects the times to print the ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    folder();
    otherFolder();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double reader = reporter.times["EnterWorksFolder"];
    if (reporter.times["BareReaddir"] > 0)
        std::printf("enter / bare readdir: %.2f\n", reader / reporter.times["BareReaddir"]);
    if (reporter.times["QDirEntryList"] > 0)
        std::printf("enter / QDir entry list: %.2f\n", reader / reporter.times["QDirEntryList"]);
    if (reporter.times["BareReaddir"] > 0)
        std::printf("FDCHECK with the list rebuild / bare readdir: %.2f\n",
                    reporter.times["MainWindowFdcheck"] / reporter.times["BareReaddir"]);
    benchmark::Shutdown();
    return 0;
}
