// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/RegionSaver.h"
#include "launcher/imaging/ScreenCapture.h"
#include "launcher/imaging/TForm14.h"
#include "platform/QtScreen.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/Fakes.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace gallerio;
using testing_support::readBytes;

namespace
{

// Four 64 x 64 blocks, so that a region aligned to them meets no colour edge inside JPEG's
// 16-pixel blocks.
const QColor kBlocks[4] = {QColor(220, 30, 40), QColor(30, 180, 60), QColor(40, 60, 210),
                           QColor(240, 220, 30)};
const QPoint kKnownAt(96, 80);

QPixmap knownPicture()
{
    QPixmap pixmap(128, 128);
    QPainter painter(&pixmap);
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect((i % 2) * 64, (i / 2) * 64, 64, 64), kBlocks[i]);
    return pixmap;
}

double meanChannelDifference(const QImage& a, const QImage& b)
{
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (3.0 * a.width() * a.height());
}

QImage rgb32(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class CaptureOnX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a real X display (run under xvfb-run)";
        m_known.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        m_known.setContentsMargins(0, 0, 0, 0);
        m_known.setPixmap(knownPicture());
        m_known.setGeometry(QRect(kKnownAt, QSize(128, 128)));
        m_known.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_known));
        QTest::qWait(200); // let the X server draw it before the grab
        m_form = new TForm14(m_services, &m_main);
    }

    // A capture as the countdown's end does it: grab the real screen, then show the window
    // modally and drag a band in it with mouse events.
    void captureAndDrag(QPoint from, QPoint to, const QString& answer)
    {
        m_form->SavePictureDialog1.FileName = answer;
        m_form->SavePictureDialog1.setRunner(
            [](const SavePictureDialog& s, QWidget*) { return s.FileName; });
        m_form->setCapturedScreen(CaptureRect(m_grabber));
        m_known.hide(); // from here on only the frozen picture shows the blocks
        QTimer::singleShot(0, m_form, [this, from, to] {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form));
            EXPECT_EQ(m_form->geometry(), QGuiApplication::primaryScreen()->geometry());
            QTest::qWait(200);
            // The window really covers the screen with the frozen picture.
            const QImage shown = rgb32(m_grabber.grabPrimaryScreen());
            EXPECT_EQ(shown.copy(QRect(kKnownAt, QSize(128, 128))),
                      rgb32(m_form->capturedScreen()).copy(QRect(kKnownAt, QSize(128, 128))));
            QTest::mousePress(m_form, Qt::LeftButton, {}, from);
            QTest::mouseMove(m_form, (from + to) / 2);
            QTest::mouseMove(m_form, to);
            QTest::mouseRelease(m_form, Qt::LeftButton, {}, to);
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, m_form, &QWidget::close);
        guard.start(20000);
        m_form->ShowModal();
        EXPECT_TRUE(guard.isActive()) << "the window did not close by itself";
        m_known.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_known));
        QTest::qWait(100);
    }

    QString path(const char* name) const { return QDir(m_dir.path()).filePath(name); }

    testing_support::FakeServices m_fakes;
    platform::QtScreenGrabber m_grabber;
    platform::QtClipboard m_clipboard;
    platform::Services m_services{m_fakes.files,  m_fakes.environment, m_fakes.clock,
                                  m_fakes.sound,  m_fakes.dialogs,     m_fakes.errors,
                                  m_fakes.cursor, m_fakes.shell,       m_fakes.copier,
                                  m_grabber,      m_clipboard};
    QTemporaryDir m_dir;
    QLabel m_known;
    QWidget m_main;
    TForm14* m_form = nullptr;
};

TEST_F(CaptureOnX, SavedBmpHoldsExactlyTheScreenPixelsOfTheRegion)
{
    // Dragged up and to the left, across the blocks' edge into the screen around them.
    const QRect region(kKnownAt - QPoint(20, 12), QSize(150, 100));
    const QImage screen = rgb32(m_grabber.grabPrimaryScreen());
    captureAndDrag(region.topLeft() + QPoint(region.width(), region.height()), region.topLeft(),
                   path("sea.bmp"));
    const QImage saved = QImage::fromData(readBytes(path("sea.bmp")), "BMP");
    ASSERT_EQ(saved.size(), region.size());
    EXPECT_EQ(rgb32(saved), screen.copy(region));
    EXPECT_EQ(QColor(saved.pixel(20 + 10, 12 + 10)), kBlocks[0]);
    EXPECT_EQ(QColor(saved.pixel(20 + 70, 12 + 70)), kBlocks[3]);
    EXPECT_EQ(rgb32(QGuiApplication::clipboard()->image()), screen.copy(region));
    EXPECT_EQ(m_fakes.sound.beeps, std::vector{platform::SoundKind::Information});
}

TEST_F(CaptureOnX, SavedJpegDecodesToTheScreenPixelsWithinJpegError)
{
    const QRect region(kKnownAt, QSize(128, 128));
    const QImage screen = rgb32(m_grabber.grabPrimaryScreen());
    captureAndDrag(region.topLeft(), region.topLeft() + QPoint(128, 128), path("sea.JPG"));
    const QImage saved = QImage::fromData(readBytes(path("sea.JPG")), "JPEG");
    ASSERT_EQ(saved.size(), region.size());
    // Chroma is stored at half resolution and blended again on decoding, so colour edges
    // blur by a pixel or two; away from them quality 100 leaves a step or two of rounding.
    const QImage expected = screen.copy(region);
    for (const QRect& block :
         {QRect(2, 2, 60, 60), QRect(66, 2, 60, 60), QRect(2, 66, 60, 60), QRect(66, 66, 60, 60)})
        EXPECT_LE(
            imaging_test::maxChannelDifference(rgb32(saved).copy(block), expected.copy(block)), 3);
    EXPECT_LE(meanChannelDifference(rgb32(saved), expected), 2.0);
    for (int i = 0; i < 4; ++i) {
        const QColor got(saved.pixel((i % 2) * 64 + 32, (i / 2) * 64 + 32));
        EXPECT_LE(std::abs(got.red() - kBlocks[i].red()) +
                      std::abs(got.green() - kBlocks[i].green()) +
                      std::abs(got.blue() - kBlocks[i].blue()),
                  6)
            << i;
    }
}

// Escape typed on the real keyboard, with no click first: the window has the keyboard from its
// first moment and leaves without saving.
TEST_F(CaptureOnX, EscapeOnTheKeyboardLeavesWithoutSaving)
{
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    bool asked = false;
    m_form->SavePictureDialog1.setRunner([&](const SavePictureDialog&, QWidget*) {
        asked = true;
        return path("never.bmp");
    });
    m_form->setCapturedScreen(CaptureRect(m_grabber));
    QTimer::singleShot(0, m_form, [this] {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form));
        QTest::qWait(200);
        QProcess::execute("xdotool", {"key", "Escape"});
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, m_form, &QWidget::close);
    guard.start(10000);
    m_form->ShowModal();
    EXPECT_TRUE(guard.isActive()) << "Escape did not close the window";
    EXPECT_FALSE(asked);
    EXPECT_TRUE(m_fakes.files.writes.isEmpty());
    EXPECT_EQ(m_fakes.sound.beeps, std::vector{platform::SoundKind::Information});
}
