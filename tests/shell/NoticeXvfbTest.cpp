// The exit notice on a real X display: it must be on the screen when MATE returns, since the
// program goes on closing at once and never runs its message loop again.

#include "tests/shell/ShellWorld.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace shelltest
{
namespace
{

// Pixels of the first line's yellow inside the notice, read back from the X server.
int yellowPixelsOnScreen(const QWidget& notice)
{
    const QRect frame = notice.frameGeometry();
    const QImage shot = QGuiApplication::primaryScreen()
                            ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    int yellow = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 80)
                ++yellow;
        }
    return yellow;
}

class ExitNoticeOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
    }

    void closeAndLook()
    {
        w.start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.F()));
        QElapsedTimer closing;
        closing.start();
        w.F().close(); // FormClose: the memo is saved, then MATE
        const qint64 ms = closing.elapsed();
        // Straight after the close, with no message handled since.
        EXPECT_GT(yellowPixelsOnScreen(*w.form2), 50) << "the notice is not painted";
        EXPECT_LT(ms, 1000) << "closing waits too long";
    }

    ShellWorld w;
};

TEST_F(ExitNoticeOnX, IsPaintedBeforeCloseGoesOnWithoutWindowManager)
{
    closeAndLook();
}

TEST_F(ExitNoticeOnX, IsPaintedBeforeCloseGoesOnUnderAWindowManager)
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty())
        GTEST_SKIP() << "openbox is not installed";
    QProcess wm;
    wm.start(openbox, {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(wm.waitForStarted());
    // Give it the time to take over the screen before the windows appear.
    QTest::qWait(500);
    closeAndLook();
    wm.terminate();
    wm.waitForFinished(2000);
}

} // namespace
} // namespace shelltest
