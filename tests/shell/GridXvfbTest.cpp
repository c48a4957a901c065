// SPDX-License-Identifier: GPL-3.0-or-later
// The works as pictures on a real X display, driven by real clicks and keys through the X server
// (xdotool): the view switch, a click, the search, a double-click that opens, and a capture whose
// picture replaces its tile on the screen.

#include "tests/shell/ShellWorld.h"
#include "tests/support/FakeTileSource.h"
#include "tests/support/ScreenMarker.h"

#include "launcher/shell/WorksGrid.h"
#include "platform/QtScreen.h"
#include "platform/widgets/StretchImage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace shelltest
{
namespace
{

using testing_support::FakeTileSource;

bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 5000);
}

// The X server's pixels under a point of a widget.
QColor onScreen(QWidget* widget, QPoint at)
{
    const QPoint global = widget->mapToGlobal(at);
    const QImage shot = widget->screen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
    return shot.pixelColor(0, 0);
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
           std::abs(a.blue() - b.blue()) < 40;
}

void xdotool(const QStringList& args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0)
        << args.join(' ').toStdString();
}

// Moves the X pointer over a point of a widget and clicks there count times.
void realClick(QWidget* widget, QPoint at, int count = 1, const QString& button = "1")
{
    const QPointF device = QPointF(widget->mapToGlobal(at)) * widget->devicePixelRatioF();
    xdotool({"mousemove", "--sync", QString::number(qRound(device.x())),
             QString::number(qRound(device.y()))});
    xdotool({"click", "--repeat", QString::number(count), "--delay", "60", button});
}

QPoint boxCentre(gallerio::WorksGrid* grid, int row)
{
    const QRect cell = grid->tileRect(row);
    const int w = cell.width() - 12;
    return {cell.left() + 6 + w / 2, cell.top() + 6 + w * 3 / 8};
}

TEST(GridXvfb, RealClicksAndKeysInThePictureView)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a real X display (run under xvfb-run)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";

    ShellWorld w;
    w.mwex();
    for (const char* name : {"sea.mwx", "tree.mwx", "zoo.mwx"})
        w.work(w.shared, name);
    QImage sea(160, 120, QImage::Format_RGB32);
    sea.fill(QColor(0, 160, 0));
    ASSERT_TRUE(sea.save(w.shared + "/sea.jpeg", "JPEG", 95));
    w.file(w.shared, "tree.txt", memoFile("tree memo\r\n"));
    platform::QtScreenGrabber screen;
    platform::QtClipboard clipboard;
    platform::Services services{w.fake.files,  w.fake.environment, w.fake.clock,
                                w.fake.sound,  w.fake.dialogs,     w.fake.errors,
                                w.fake.cursor, w.fake.shell,       w.fake.copier,
                                screen,        clipboard};
    gallerio::TForm1 form1(services);
    gallerio::TForm14 form14(services, &form1);
    FakeTileSource tiles;
    tiles.readsPictures = true;
    form1.setWindows(&form14, nullptr);
    form1.setTileSource(&tiles);
    form1.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form1));
    ASSERT_EQ(form1.works().selectedItem(), QStringLiteral("sea.mwx"));

    // The button beside the magnifier shows the pictures, the first work still chosen.
    realClick(form1.ViewButton, form1.ViewButton->rect().center());
    ASSERT_TRUE(waitFor([&] { return form1.picturesShown(); }));
    gallerio::WorksGrid* grid = form1.Grid;
    EXPECT_EQ(form1.works().selectedRow(), 0);
    EXPECT_TRUE(waitFor([&] { return near(onScreen(grid, boxCentre(grid, 0)), Qt::darkGreen); }))
        << "the work's picture in its tile";

    // A click chooses a work: its memo and the hint of a work without picture follow.
    realClick(grid->viewport(), grid->tileRect(1).center());
    ASSERT_TRUE(waitFor([&] { return form1.works().selectedRow() == 1; }));
    EXPECT_EQ(form1.Memo2->toPlainText(), QStringLiteral("tree memo\n"));
    EXPECT_FALSE(form1.Image4->hasPicture());
    EXPECT_TRUE(form1.NoPictureHint->isVisible());

    // The search: only the matches are tiles, and Escape brings every work back.
    realClick(form1.SearchButton, form1.SearchButton->rect().center());
    ASSERT_TRUE(waitFor([&] { return form1.searchOpen() && form1.SearchEdit->hasFocus(); }));
    xdotool({"type", "--delay", "40", "zo"});
    ASSERT_TRUE(waitFor([&] { return form1.works().rows().size() == 1; }));
    EXPECT_EQ(form1.works().rows().first(), QStringLiteral("zoo.mwx"));
    EXPECT_EQ(grid->rowAt(grid->tileRect(1).center()), -1);
    EXPECT_EQ(tiles.lastWish(), QStringList{w.shared + "/zoo.mwx"});
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitFor([&] { return form1.works().rows().size() == 3; }));

    // A double-click opens the work with the list's start request.
    realClick(grid->viewport(), grid->tileRect(2).center(), 2);
    ASSERT_TRUE(waitFor([&] { return !w.fake.shell.requests.empty(); }));
    const platform::StartRequest expected{&form1,
                                          QStringLiteral("OPEN"),
                                          w.program + "/MWEX/mwex.exe",
                                          "\"" + w.shared + "/zoo.mwx\"",
                                          QString(),
                                          platform::kSwShow};
    ASSERT_EQ(w.fake.shell.requests.size(), 1u);
    EXPECT_EQ(w.fake.shell.requests[0], expected);

    // A capture saved as the first work's picture replaces its tile on the screen.
    realClick(grid->viewport(), grid->tileRect(0).center());
    ASSERT_TRUE(waitFor([&] { return form1.works().selectedRow() == 0; }));
    ScreenMarker marker(QRect(600, 400, 120, 80));
    marker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&marker));
    form14.SavePictureDialog1.setRunner(
        [](const gallerio::SavePictureDialog& settings, QWidget*) { return settings.FileName; });
    bool dragged = false;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (dragged || !form14.isVisible() || form14.capturedScreen().isNull())
            return;
        dragged = true;
        QTest::mousePress(&form14, Qt::LeftButton, {}, QPoint(700, 460));
        QTest::mouseMove(&form14, QPoint(650, 430));
        QTest::mouseRelease(&form14, Qt::LeftButton, {}, QPoint(620, 420));
    });
    driver.start(50);
    realClick(form1.SpeedButton8, form1.SpeedButton8->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(dragged && !form14.isVisible(), 9000);
    driver.stop();
    marker.hide();
    EXPECT_EQ(tiles.forgotten, QStringList{w.shared + "/sea.mwx"});
    EXPECT_TRUE(waitFor([&] {
        return near(onScreen(grid, boxCentre(grid, 0)), QColor(200, 0, 200));
    })) << "the new picture in the work's tile";

    // Back to the list, with the same work chosen.
    realClick(form1.ViewButton, form1.ViewButton->rect().center());
    ASSERT_TRUE(waitFor([&] { return !form1.picturesShown(); }));
    EXPECT_EQ(form1.ListBox1->selectedText(), QStringLiteral("sea.mwx"));
}

} // namespace
} // namespace shelltest
