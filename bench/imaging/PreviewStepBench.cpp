// SPDX-License-Identifier: GPL-3.0-or-later
// What a pupil waits for in the main window, at 1920 x 1080 and 4000 x 3000, roads interleaved in
// one loop, medians and their ratios printed at the end:
//   key:    the pupil pauses 300 ms, then presses the down arrow: key press to painted pane;
//   cached: the up arrow back to the work shown before, whose picture is decoded already, to
//           painted pane: the same road with nothing to decode (the goal's yardstick);
//   paint:  an already-decoded picture set on the pane and painted, the pane alone;
//   decode: the picture loaded afresh (loadPreview) and painted, as every step cost before;
//   click:  a press and release on a work that is not a neighbour: time and decodes.
// Each road's picture is checked once against a fresh decode of the work's picture.
//   build/bench/imaging/preview_step_bench [steps]
#include "launcher/imaging/PreviewCache.h"
#include "launcher/imaging/PreviewLoader.h"
#include "launcher/imaging/TForm14.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TForm2.h"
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
#include "platform/widgets/StretchImage.h"
#include "platform/widgets/VclListBox.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/TestJpeg.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr int kWorks = 40;

class BenchEnvironment : public platform::Environment
{
public:
    QString program;
    QString desktop;
    QString programFolder() const override { return program; }
    QString desktopFolder() const override { return desktop; }
};

// Counts the pane's paint events and notes when the first one after a mark came.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(const QElapsedTimer& clock) : m_clock(clock) {}
    int paints = 0;
    qint64 firstPaintNs = -1;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            if (firstPaintNs < 0)
                firstPaintNs = m_clock.nsecsElapsed();
        }
        return false;
    }

private:
    const QElapsedTimer& m_clock;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool g_failed = false;
void check(bool ok, const std::string& what)
{
    if (!ok) {
        std::printf("CHECK FAILED: %s\n", what.c_str());
        g_failed = true;
    }
}

void runSize(QSize size, int steps)
{
    QTemporaryDir temp;
    BenchEnvironment env;
    env.program = temp.path() + "/prog";
    env.desktop = temp.path() + "/Desktop";
    const QString shared = env.program + QStringLiteral("/【みんなのLOGO】");
    QDir().mkpath(shared);
    QDir().mkpath(env.desktop);
    imaging_test::writeBytes(env.program + "/MWEx.ini", "Kanji");
    QByteArray pictures[4];
    for (int s = 0; s < 4; ++s)
        pictures[s] = imaging_test::encodeJpeg(
            imaging_test::detailedPicture(size.width(), size.height(), std::uint32_t(s + 1)),
            {.quality = 85});
    for (int i = 0; i < kWorks; ++i) {
        const QString base = shared + QStringLiteral("/w%1").arg(i, 2, 10, QLatin1Char('0'));
        imaging_test::writeBytes(base + ".mwx", "MWX");
        imaging_test::writeBytes(base + ".jpeg", pictures[i % 4]);
    }

    platform::FileSystem files;
    platform::SystemClock clock;
    platform::QtSound sound;
    platform::QtDialogs dialogs;
    platform::ErrorHandler errors{dialogs};
    platform::QtCursor cursor;
    platform::RealShell shell;
    platform::FileCopier copier{files, dialogs};
    platform::QtScreenGrabber screen;
    platform::QtClipboard clipboard;
    platform::Services services{files,  env,   clock,  sound,  dialogs,  errors,
                                cursor, shell, copier, screen, clipboard};
    gallerio::TForm1 Form1(services);
    gallerio::TForm14 Form14(services, &Form1);
    gallerio::TForm2 Form2(services, &Form1);
    Form1.setWindows(&Form14, &Form2);
    Form1.show();
    QTest::qWait(50);
    std::map<std::string, std::vector<double>> samples;
    QElapsedTimer clockMs;
    clockMs.start();
    PaintCounter counter(clockMs);
    Form1.Image4->installEventFilter(&counter);
    platform::VclListBox* list = Form1.ListBox1;
    const auto owner = [&](int row) { return shared + '/' + list->itemText(row); };
    const auto untilPainted = [&](int before) {
        while (counter.paints == before)
            QCoreApplication::processEvents();
    };
    // From the input to the start of the pane's paint, plus the paint itself (the pane's own
    // paint road); what the handler does after the paint (the neighbours' bookkeeping) is timed
    // apart, as the whole handler.
    const auto timed = [&](const std::function<void()>& fn, const char* whole = nullptr) {
        const qint64 t0 = clockMs.nsecsElapsed();
        const int before = counter.paints;
        counter.firstPaintNs = -1;
        fn();
        untilPainted(before);
        if (whole)
            samples[whole].push_back((clockMs.nsecsElapsed() - t0) / 1e6);
        return (counter.firstPaintNs - t0) / 1e6;
    };
    // From the input until the pane's paint is done.
    const auto timedWhole = [&](const std::function<void()>& fn) {
        const qint64 t0 = clockMs.nsecsElapsed();
        const int before = counter.paints;
        fn();
        untilPainted(before);
        return (clockMs.nsecsElapsed() - t0) / 1e6;
    };

    bool checkedKey = false, checkedCached = false, checkedPaint = false, checkedDecode = false;
    const int count = std::min(steps, kWorks - 1);
    for (int step = 0; step < count; ++step) {
        const std::function<void()> roads[] = {
            [&] {
                QTest::qWait(300); // the pupil looks; the neighbours are decoded meanwhile
                samples["key"].push_back(
                    timed([&] { QTest::keyClick(list, Qt::Key_Down); }, "key_whole"));
                if (!checkedKey) {
                    checkedKey = true;
                    check(Form1.Image4->picture() ==
                              gallerio::loadPreview(files, owner(list->itemIndex())),
                          "the key's pane shows the fresh decode");
                }
            },
            [&] {
                if (list->itemIndex() == 0)
                    return;
                const int before = Form1.previews().stats().callerDecodes;
                samples["cached"].push_back(
                    timed([&] { QTest::keyClick(list, Qt::Key_Up); }, "cached_whole"));
                if (!checkedCached) {
                    checkedCached = true;
                    check(Form1.previews().stats().callerDecodes == before &&
                              Form1.Image4->picture() ==
                                  gallerio::loadPreview(files, owner(list->itemIndex())),
                          "the cached step shows the fresh decode without decoding");
                }
                QTest::keyClick(list, Qt::Key_Down);
                QCoreApplication::processEvents();
            },
            [&] {
                const QImage decoded = Form1.Image4->picture().copy();
                Form1.Image4->clear();
                QCoreApplication::processEvents();
                samples["paint"].push_back(timedWhole([&] { Form1.Image4->setPicture(decoded); }));
                if (!checkedPaint) {
                    checkedPaint = true;
                    check(Form1.Image4->picture() == decoded, "the decoded picture is shown");
                }
            },
            [&] {
                const QString work = owner(list->itemIndex());
                Form1.Image4->clear();
                QCoreApplication::processEvents();
                samples["decode"].push_back(timedWhole(
                    [&] { Form1.Image4->setPicture(gallerio::loadPreview(files, work)); }));
                if (!checkedDecode) {
                    checkedDecode = true;
                    check(Form1.Image4->picture() == Form1.previews().preview(work),
                          "the fresh decode is what the cache gives");
                }
            },
        };
        for (int k = 0; k < 4; ++k)
            roads[(k + step) % 4]();
    }

    // Clicks on works five rows away, which no prefetch has reached.
    std::vector<int> decodes;
    for (int row = 2; row < kWorks; row += 5) {
        QTest::qWait(300);
        const QRect r = list->rowRect(row);
        if (!list->viewport()->rect().contains(r.center()))
            list->scrollTo(list->model()->index(row, 0));
        const QPoint at = list->rowRect(row).center();
        const int before = Form1.previews().stats().callerDecodes;
        samples["click"].push_back(timed([&] {
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        }));
        decodes.push_back(Form1.previews().stats().callerDecodes - before);
        check(list->itemIndex() == row, "the click selects its row");
    }
    check(Form1.Image4->picture() == gallerio::loadPreview(files, owner(list->itemIndex())),
          "the click's pane shows the fresh decode");

    const double paint = median(samples["paint"]);
    const double key = median(samples["key"]) + paint;
    const double cached = median(samples["cached"]) + paint;
    const double decode = median(samples["decode"]);
    const double click = median(samples["click"]) + paint;
    std::printf("%d x %d, %d steps, medians: key %.2f ms, cached key %.2f ms, pane paint %.2f ms, "
                "fresh decode and paint %.2f ms, click %.2f ms\n",
                size.width(), size.height(), count, key, cached, paint, decode, click);
    std::printf("  key step / key step to a decoded picture  %6.2f   (goal <= 2)\n", key / cached);
    std::printf("  the same, whole handlers                  %6.2f   (%.2f / %.2f ms)\n",
                median(samples["key_whole"]) / median(samples["cached_whole"]),
                median(samples["key_whole"]), median(samples["cached_whole"]));
    std::printf("  key step / pane paint of a decoded one    %6.2f\n", key / paint);
    std::printf("  fresh decode and paint / paint            %6.2f   (each step before)\n",
                decode / paint);
    std::printf("  click / fresh decode and paint            %6.2f\n", click / decode);
    std::printf("  decodes per click on the caller:          %d to %d   (goal 1)\n",
                *std::min_element(decodes.begin(), decodes.end()),
                *std::max_element(decodes.begin(), decodes.end()));
    check(*std::max_element(decodes.begin(), decodes.end()) <= 1, "a click decodes once at most");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int steps = argc > 1 ? std::atoi(argv[1]) : 30;
    runSize(QSize(1920, 1080), steps);
    runSize(QSize(4000, 3000), steps);
    std::printf(g_failed ? "SOME ROADS GAVE WRONG OUTPUT\n" : "every road's output checked\n");
    return g_failed ? 1 : 0;
}
