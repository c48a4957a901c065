// SPDX-License-Identifier: GPL-3.0-or-later
// Each keystroke in the search line of a folder of 10,000 works with memos, three roads
// interleaved in one loop: the folding search of the works library, the reference a careful
// programmer writes without folding (a case-insensitive QString::contains over names and memos
// read beforehand), and the whole keystroke in the main window (search and list rebuild, painted).
// Then the one read of the folder's memos on the first search, against reading the same files'
// bytes. Prints medians and ratios; the keystroke in the window is held against a 60 Hz frame.
#include "launcher/imaging/TForm14.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TForm2.h"
#include "launcher/works/MemoFile.h"
#include "launcher/works/WorkSearch.h"
#include "launcher/works/WorksFolderReader.h"
#include "platform/widgets/RealServices.h"
#include "platform/widgets/VclListBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLayout>
#include <QLineEdit>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace
{

constexpr int kWorks = 10000;
constexpr int kKeystrokes = 240;
constexpr int kLoads = 5;

const QStringList& queries()
{
    // A pupil typing, deleting and typing again, in the spellings a class uses.
    static const QStringList q{
        QStringLiteral("か"),    QStringLiteral("かめ"),     QStringLiteral("カ"),
        QStringLiteral("カメ"),  QStringLiteral("ｶ"),        QStringLiteral("ｶﾒ"),
        QStringLiteral("さく"),  QStringLiteral("さくひん"), QStringLiteral("r"),
        QStringLiteral("robot"), QStringLiteral("ろぼ"),     QStringLiteral("")};
    return q;
}

QString memoText(int i)
{
    QString text = QStringLiteral("きょうは さくひん %1 を つくりました。うごきを つけて、"
                                  "おとも いれました。つぎは もっと はやく したいです。")
                       .arg(i);
    if (i % 50 == 0)
        text += QStringLiteral("カメが あるく。");
    if (i % 70 == 0)
        text += QStringLiteral("ｶﾒ の え。");
    if (i % 90 == 0)
        text += QStringLiteral("Robot が うごく。");
    return text;
}

const QString& folder()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        for (int i = 0; i < kWorks; ++i) {
            const QString base = dir.path() + QStringLiteral("/作品%1").arg(i, 5, 10, QChar('0'));
            QFile work(base + ".mwx");
            work.open(QIODevice::WriteOnly);
            QFile memo(base + ".txt");
            memo.open(QIODevice::WriteOnly);
            memo.write(gallerio::memoBytes(memoText(i)));
        }
        return dir.path();
    }();
    return path;
}

// The machine is shared: the thread's own CPU time shows what an idle machine would take.
double cpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Results {
    double fold = 0, reference = 0, window = 0, load = 0, rawRead = 0;
    double foldCpu = 0, referenceCpu = 0, windowCpu = 0;
};
Results results;

void KeystrokeRoads(benchmark::State& state)
{
    platform::RealServices real;
    const QStringList items = gallerio::worksListItems(
        gallerio::WorksFolderReader::readWorkNames(real.services().files, folder()));
    gallerio::WorkSearch search;
    search.load(real.services().files, folder(), items);

    // The reference's texts, read beforehand as the search reads its own.
    std::vector<QString> names, memos;
    for (const QString& item : items) {
        names.push_back(item.chopped(4));
        memos.push_back(*gallerio::readMemoUtf8(real.services().files,
                                                folder() + "/" + item.chopped(4) + ".txt"));
    }
    auto reference = [&](const QString& q) {
        QStringList found;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i].contains(q, Qt::CaseInsensitive) ||
                memos[i].contains(q, Qt::CaseInsensitive))
                found << items[static_cast<qsizetype>(i)];
        }
        return found;
    };

    gallerio::TForm1 Form1(real.services());
    gallerio::TForm14 Form14(real.services(), &Form1);
    gallerio::TForm2 Form2(real.services(), &Form1);
    Form1.setWindows(&Form14, &Form2);
    Form1.vars.KIJUNDIR2 = Form1.vars.KIJUNDIR3 = folder();
    Form1.works().startUp();
    // Laid out at its size but not shown: showing runs the start-up on the real desktop. Each
    // keystroke's list is painted by grabbing it.
    Form1.resize(817, 606);
    Form1.layout()->activate();
    Form1.openSearch();
    Form1.layout()->activate();

    // Each road's answer checked once.
    const QStringList turtles = search.filter(items, QStringLiteral("かめ"));
    if (turtles.size() != kWorks / 50 + kWorks / 70 - kWorks / 350)
        state.SkipWithError("wrong matches of the folding search");
    if (reference(QStringLiteral("robot")) != search.filter(items, QStringLiteral("ROBOT")))
        state.SkipWithError("the roads disagree on letters");
    Form1.SearchEdit->setText(QStringLiteral("ｶﾒ"));
    if (Form1.ListBox1->count() != turtles.size() || Form1.ListBox1->grab().height() < 300)
        state.SkipWithError("wrong list in the window");

    std::vector<double> fold, ref, window, foldCpu, refCpu, windowCpu;
    QElapsedTimer t;
    double c = 0;
    for (auto _ : state) {
        for (int k = 0; k < kKeystrokes; ++k) {
            const QString& q = queries()[k % queries().size()];
            t.start();
            c = cpuMs();
            benchmark::DoNotOptimize(search.filter(items, q).size());
            foldCpu.push_back(cpuMs() - c);
            fold.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            c = cpuMs();
            benchmark::DoNotOptimize(reference(q).size());
            refCpu.push_back(cpuMs() - c);
            ref.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            c = cpuMs();
            Form1.SearchEdit->setText(q);
            benchmark::DoNotOptimize(Form1.ListBox1->grab().width());
            windowCpu.push_back(cpuMs() - c);
            window.push_back(t.nsecsElapsed() / 1e6);
        }
    }
    results.fold = median(fold);
    results.reference = median(ref);
    results.window = median(window);
    results.foldCpu = median(foldCpu);
    results.referenceCpu = median(refCpu);
    results.windowCpu = median(windowCpu);
    state.counters["fold_ms"] = results.fold;
    state.counters["reference_ms"] = results.reference;
    state.counters["window_ms"] = results.window;
}
BENCHMARK(KeystrokeRoads)->Iterations(1)->Unit(benchmark::kMillisecond);

// The memos read on the first search in the folder, against the bare bytes of the same files.
void FirstSearchRead(benchmark::State& state)
{
    platform::RealServices real;
    const QStringList items = gallerio::worksListItems(
        gallerio::WorksFolderReader::readWorkNames(real.services().files, folder()));
    std::vector<double> load, raw;
    QElapsedTimer t;
    for (auto _ : state) {
        for (int r = 0; r < kLoads; ++r) {
            t.start();
            gallerio::WorkSearch search;
            search.load(real.services().files, folder(), items);
            benchmark::DoNotOptimize(search.filter(items, QStringLiteral("かめ")).size());
            load.push_back(t.nsecsElapsed() / 1e6);
            t.start();
            qsizetype bytes = 0;
            for (const QString& item : items) {
                QFile f(folder() + "/" + item.chopped(4) + ".txt");
                if (f.open(QIODevice::ReadOnly))
                    bytes += f.readAll().size();
            }
            benchmark::DoNotOptimize(bytes);
            raw.push_back(t.nsecsElapsed() / 1e6);
            if (r == 0 && bytes < kWorks * 100)
                state.SkipWithError("memos not read");
        }
    }
    results.load = median(load);
    results.rawRead = median(raw);
    state.counters["load_ms"] = results.load;
    state.counters["raw_read_ms"] = results.rawRead;
}
BENCHMARK(FirstSearchRead)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    folder();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("keystroke medians of %d, interleaved: folding search %.2f ms, reference "
                "(case-insensitive contains, no folding) %.2f ms, whole keystroke in the window "
                "%.2f ms\n",
                kKeystrokes, results.fold, results.reference, results.window);
    std::printf("the same in the thread's CPU time: %.2f ms, %.2f ms, %.2f ms\n", results.foldCpu,
                results.referenceCpu, results.windowCpu);
    if (results.reference > 0)
        std::printf("folding search / reference: %.2f\n", results.fold / results.reference);
    std::printf("whole keystroke / 60 Hz frame (16.7 ms): %.2f (CPU time: %.2f)\n",
                results.window / 16.7, results.windowCpu / 16.7);
    if (results.rawRead > 0)
        std::printf(
            "first search's memo read %.0f ms / bare read of the same files %.0f ms: %.2f\n",
            results.load, results.rawRead, results.load / results.rawRead);
    benchmark::Shutdown();
    return 0;
}
