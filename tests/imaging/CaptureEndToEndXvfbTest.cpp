// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/TForm14.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TForm2.h"
#include "platform/QtScreen.h"
#include "platform/widgets/StretchImage.h"
#include "platform/widgets/VclListBox.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScreenMarker.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace gallerio;
using testing_support::writeBytes;

// The whole road on a real X display: a work selected, "画面保存" pressed, the screen grabbed
// after the countdown, a region dragged with the mouse and saved under the proposed name, and
// the next selection of the work showing it as its preview.
TEST(CaptureEndToEnd, SavedRegionBecomesTheWorksPreview)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a real X display (run under xvfb-run)";
    QTemporaryDir program;
    const QString shared = program.path() + QStringLiteral("/【みんなのLOGO】");
    writeBytes(shared + "/sea.mwx", "work");
    writeBytes(shared + "/zoo.mwx", "work");
    writeBytes(program.path() + "/MWEX/mwex.exe", "stand-in");
    writeBytes(program.path() + "/MWEX/MWEx.ini", "Kanji");
    QDir().mkpath(program.path() + "/Desktop");

    testing_support::FakeServices fake;
    fake.environment.program = program.path();
    fake.environment.desktop = program.path() + "/Desktop";
    platform::QtScreenGrabber screen;
    platform::QtClipboard clipboard;
    platform::Services services = fake.servicesWith({.screen = &screen, .clipboard = &clipboard});

    TForm1 Form1(services);
    TForm14 Form14(services, &Form1);
    TForm2 Form2(services, &Form1);
    Form1.setWindows(&Form14, &Form2);
    Form1.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form1));
    ASSERT_EQ(Form1.ListBox1->selectedText(), QStringLiteral("sea.mwx"));
    EXPECT_EQ(Form14.SavePictureDialog1.FileName, shared + "/sea.jpeg");

    // Something known on the screen where the pupil will drag: a magenta block on the bar.
    ScreenMarker marker(QRect(600, 400, 120, 80));
    marker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&marker));

    QString chosen;
    Form14.SavePictureDialog1.setRunner([&](const SavePictureDialog& settings, QWidget*) {
        chosen = settings.FileName;
        return settings.FileName;
    });
    bool dragged = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (dragged || !Form14.isVisible() || Form14.capturedScreen().isNull())
            return;
        dragged = true;
        QTest::mousePress(&Form14, Qt::LeftButton, {}, QPoint(700, 460));
        QTest::mouseMove(&Form14, QPoint(650, 430));
        QTest::mouseMove(&Form14, QPoint(620, 420));
        QTest::mouseRelease(&Form14, Qt::LeftButton, {}, QPoint(620, 420));
    });
    driver.start(50);

    QTest::mouseClick(Form1.SpeedButton8, Qt::LeftButton);
    EXPECT_TRUE(Form1.Timer1.isActive());
    // The countdown is five seconds; the capture window runs its own loop inside the timer.
    QTRY_VERIFY_WITH_TIMEOUT(dragged && !Form14.isVisible(), 9000);
    driver.stop();

    ASSERT_EQ(chosen, shared + "/sea.jpeg");
    QImage saved(shared + "/sea.jpeg");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), QSize(80, 40));
    const QColor centre = saved.pixelColor(40, 20);
    EXPECT_NEAR(centre.red(), 200, 6);
    EXPECT_NEAR(centre.green(), 0, 6);
    EXPECT_NEAR(centre.blue(), 200, 6);

    // The next selection of the work shows the new picture.
    marker.hide();
    Form1.works().listClicked(1);
    EXPECT_FALSE(Form1.Image4->hasPicture());
    Form1.works().listClicked(0);
    ASSERT_TRUE(Form1.Image4->hasPicture());
    const QColor shown =
        Form1.Image4->picture().pixelColor(Form1.Image4->picture().rect().center());
    EXPECT_NEAR(shown.red(), 200, 8);
    EXPECT_NEAR(shown.green(), 0, 8);
    EXPECT_NEAR(shown.blue(), 200, 8);
}
