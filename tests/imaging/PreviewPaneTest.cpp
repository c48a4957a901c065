// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PreviewLoader.h"
#include "platform/widgets/StretchImage.h"
#include "tests/imaging/TestJpeg.h"
#include "tests/shell/ShellWorld.h"

#include <QCalendarWidget>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

using shelltest::ShellWorld;

namespace
{

QByteArray jpegOf(QRgb colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return imaging_test::encodeJpeg(image);
}

// A shared works folder of five works, each with a picture of its own.
class PreviewPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i) {
            const QString base = QStringLiteral("w%1").arg(i);
            w.work(w.shared, base + ".mwx");
            w.file(w.shared, base + ".jpeg",
                   imaging_test::encodeJpeg(
                       imaging_test::detailedPicture(640, 480, static_cast<std::uint32_t>(i))));
        }
    }

    gallerio::PreviewCache& cache() { return w.F().previews(); }
    QImage shown() { return w.F().Image4->picture(); }
    QImage fresh(const QString& owner) { return gallerio::loadPreview(w.fake.files, owner); }

    ShellWorld w;
};

} // namespace

TEST_F(PreviewPane, AClickDecodesOnceAndAnArrowKeyFindsItsPictureReady)
{
    w.start();
    ASSERT_EQ(w.list()->itemIndex(), 0);
    ASSERT_TRUE(cache().waitForPrefetch(10000));
    // w4 is not a neighbour of w0: the click on it decodes it, once for press and release.
    const int before = cache().stats().callerDecodes;
    w.click(4);
    ASSERT_EQ(w.list()->itemIndex(), 4);
    EXPECT_EQ(cache().stats().callerDecodes, before + 1);
    EXPECT_EQ(shown(), fresh(w.shared + "/w4.mwx"));

    ASSERT_TRUE(cache().waitForPrefetch(10000));
    w.key(Qt::Key_Up);
    ASSERT_EQ(w.list()->itemIndex(), 3);
    EXPECT_EQ(cache().stats().callerDecodes, before + 1) << "the neighbour was not ready";
    EXPECT_EQ(shown(), fresh(w.shared + "/w3.mwx"));
}

// A region saved under the name of the picture the pane shows is shown at once; a save under
// another name leaves the pane as it is. In every case the pane shows what a fresh look shows.
struct SaveCase {
    const char* name;
    bool dayShown;     // the calendar's day instead of the first work
    const char* saved; // under the shared works folder
    bool changes;
};

void PrintTo(const SaveCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureSavedUnderTheShownName : public PreviewPane,
                                      public ::testing::WithParamInterface<SaveCase>
{
};

TEST_P(CaptureSavedUnderTheShownName, PaneShowsTheNewPictureAtOnce)
{
    const SaveCase& c = GetParam();
    w.file(w.shared, "w0.jpeg", jpegOf(qRgb(255, 0, 0)));
    w.file(w.shared, "2020_03_17.jpg", jpegOf(qRgb(255, 0, 0)));
    QImage screen(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
    screen.fill(qRgb(0, 0, 255));
    w.fake.screen.image = screen;
    w.start();
    if (c.dayShown) {
        w.F().MonthCalendar1->setSelectedDate(QDate(2020, 3, 17));
        w.F().MonthCalendar1Click();
    }
    const QString owner = c.dayShown ? w.shared + "/2020_03_17.txt" : w.shared + "/w0.mwx";
    ASSERT_GT(qRed(shown().pixel(100, 100)), 200);

    const QString target = w.shared + "/" + QLatin1String(c.saved);
    w.form14->SavePictureDialog1.setRunner(
        [&](const gallerio::SavePictureDialog&, QWidget*) { return target; });
    QTimer::singleShot(0, w.form14.get(), [&] {
        QTest::mousePress(w.form14.get(), Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(w.form14.get(), QPoint(90, 70));
        QTest::mouseRelease(w.form14.get(), Qt::LeftButton, {}, QPoint(90, 70));
    });
    w.F().Timer1Timer();
    ASSERT_TRUE(QFile::exists(target));

    EXPECT_EQ(shown(), fresh(owner));
    if (c.changes)
        EXPECT_GT(qBlue(shown().pixel(100, 100)), 200);
    else
        EXPECT_GT(qRed(shown().pixel(100, 100)), 200);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, CaptureSavedUnderTheShownName,
    ::testing::Values(SaveCase{"selected_works_picture", false, "w0.jpeg", true},
                      SaveCase{"selected_work_as_a_jpg_behind_its_jpeg", false, "w0.jpg", false},
                      SaveCase{"another_works_picture", false, "w1.jpeg", false},
                      SaveCase{"the_days_picture", true, "2020_03_17.jpeg", true},
                      SaveCase{"the_days_picture_replaced", true, "2020_03_17.jpg", true}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return info.param.name; });
