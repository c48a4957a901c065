// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/RegionSaver.h"
#include "launcher/imaging/ScreenCapture.h"
#include "launcher/imaging/TForm14.h"
#include "tests/support/Fakes.h"
#include "tests/support/Fixtures.h"

#include "platform/widgets/CopyUi.h"
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace gallerio;
using testing_support::patterned;
using testing_support::readBytes;
using testing_support::writeBytes;

namespace
{

// Drives the capture window TForm14 with a patterned picture in place of a grabbed screen, and
// reads the outcome from fake services and a temporary folder. A test queues answers for the save
// dialog, then calls capture(), which freezes the fake screen, enters the modal loop and plays a
// script of mouse and key events inside it. The plain fixture answers the dialog through a runner;
// the derived one removes the runner, so the real file dialog opens and watchers armed beforehand
// answer it. Expected pictures go through the BGR conversion because QImage equality compares the
// pixel format as well as the pixels.
QImage bgr(const QImage& image)
{
    return image.convertToFormat(QImage::Format_BGR888);
}

} // namespace

class CaptureWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fake picture takes the size of the real primary screen, which the window covers, so
        // at ratio 1.0 a window coordinate is also a pixel coordinate in the picture.
        m_screenSize = QGuiApplication::primaryScreen()->geometry().size();
        m_fakes.screen.image = patterned(m_screenSize, 1.0);
        m_form = new TForm14(m_fakes.services, &m_main);
        // Stands in for the save dialog: it notes the proposed name and whether the window was
        // minimised at that moment, then returns the next queued answer. An empty string counts as
        // Cancel, so a test that queues nothing cancels.
        m_form->SavePictureDialog1.setRunner([this](const SavePictureDialog& s, QWidget*) {
            m_proposed << s.FileName;
            m_minimisedAtDialog = m_form->isMinimized();
            if (m_answers.isEmpty())
                return QString();
            return m_answers.takeFirst();
        });
    }

    QString path(const QString& name) const { return QDir(m_dir.path()).filePath(name); }

    // One capture: grab, show modally, run the script in the window's loop. A guard closes a
    // window that the script left open, so that a fault fails the test instead of hanging it.
    int capture(std::function<void()> script)
    {
        // The picture must be set before the window is shown, since the window displays this
        // frozen copy and cuts the region from it.
        m_form->setCapturedScreen(CaptureRect(m_fakes.screen));
        // ShowModal() blocks, so the script is queued first; the zero timer fires once the modal
        // loop is running.
        QTimer::singleShot(0, m_form, std::move(script));
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, m_form, [this] {
            m_guardFired = true;
            m_form->close();
        });
        // Ten seconds is far more than a script needs. The guard is local, so it dies with this
        // call and cannot close the window of a later capture.
        guard.start(10000);
        const int result = m_form->ShowModal();
        // The flag is not reset between captures, so one expiry also fails the later captures of
        // the same test.
        EXPECT_FALSE(m_guardFired) << "the window did not close by itself";
        EXPECT_FALSE(m_form->isVisible());
        return result;
    }

    // Points are in window coordinates. The stop at via lets a test pass through a place outside
    // the final region, which shows that only the press and the release decide the cut.
    void drag(QPoint from, QPoint via, QPoint to)
    {
        QTest::mousePress(m_form, Qt::LeftButton, {}, from);
        QTest::mouseMove(m_form, via);
        QTest::mouseMove(m_form, to);
        QTest::mouseRelease(m_form, Qt::LeftButton, {}, to);
    }

    // Acts once on the next modal widget of type T (the dialogs run their own loops).
    template <typename T> void whenModal(std::function<void(T*)> act)
    {
        // Must be armed before the call that opens the dialog, because that call does not return
        // until the dialog is answered. The timer belongs to m_watchers and keeps polling until a
        // modal widget of the wanted type appears.
        auto* timer = new QTimer(&m_watchers);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
            if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
                // Stopped before acting, because act may open a nested loop, such as a question
                // box over the file dialog, in which this timer would tick and act again.
                timer->stop();
                act(w);
            }
        });
        timer->start();
    }

    // Declared before the main window and so destroyed after it: the form, which was given these
    // services, goes first.
    testing_support::FakeServices m_fakes;
    QWidget m_main;
    TForm14* m_form = nullptr; // owned by the main window
    QObject m_watchers;
    QTemporaryDir m_dir;
    QSize m_screenSize;
    // Taken from the front, one for each dialog opened; an empty list means Cancel.
    QStringList m_answers;
    // One entry for each time the dialog was asked for, so its size also counts the dialogs.
    QStringList m_proposed;
    bool m_minimisedAtDialog = false;
    bool m_guardFired = false;
};

TEST_F(CaptureWindow, CoversThePrimaryScreenBorderlessOnTopAndModal)
{
    // The checks run inside the script because these properties, the modal state above all, hold
    // only while the window is up.
    capture([this] {
        EXPECT_EQ(m_form->geometry(), QGuiApplication::primaryScreen()->geometry());
        EXPECT_TRUE(m_form->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(m_form->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(m_form->windowTitle(), QStringLiteral("名前を付けて保存"));
        EXPECT_EQ(QApplication::activeModalWidget(), m_form);
        EXPECT_EQ(m_form->parentWidget(), &m_main);
        // Ends the capture; without it the window would stay open until the guard fired and failed
        // the test.
        QTest::mousePress(m_form, Qt::RightButton, {}, QPoint(5, 5));
    });
}

TEST_F(CaptureWindow, DragInAnyDirectionCutsTheSameRegionAndCancelKeepsIt)
{
    m_form->SavePictureDialog1.FileName = path("sea.jpeg");
    // The far corner is exclusive: from (10, 10) to (110, 60) gives 110 - 10 = 100 columns and 60
    // - 10 = 50 rows.
    const QImage expected = bgr(m_fakes.screen.image.copy(10, 10, 100, 50));
    // The same two corners from the lower right, from the upper left and from the lower left, so
    // the window has to sort the coordinates whichever way the drag runs.
    for (const auto& [from, to] :
         {std::pair{QPoint(110, 60), QPoint(10, 10)}, std::pair{QPoint(10, 10), QPoint(110, 60)},
          std::pair{QPoint(10, 60), QPoint(110, 10)}}) {
        m_proposed.clear();
        const int result = capture([&] { drag(from, QPoint(300, 5), to); });
        // The result is mrOk although the dialog was cancelled, so callers cannot tell a saved
        // picture from a cancelled one by it.
        EXPECT_EQ(result, TForm14::mrOk);
        // The region reaches the clipboard even when the dialog is cancelled.
        ASSERT_EQ(m_fakes.clipboard.image.size(), QSize(100, 50));
        EXPECT_EQ(m_fakes.clipboard.image, expected);
        EXPECT_EQ(m_fakes.clipboard.image.pixel(0, 0), m_fakes.screen.image.pixel(10, 10));
        EXPECT_EQ(m_proposed, QStringList{path("sea.jpeg")});
        EXPECT_TRUE(m_minimisedAtDialog);
        // The drag state is back to empty after the capture; the next round of this loop reuses
        // the same form.
        EXPECT_TRUE(m_form->context().R.isEmpty());
        EXPECT_FALSE(m_form->context().FDrag);
    }
    // Cancelled every time: nothing written, the proposed name unchanged.
    EXPECT_TRUE(m_fakes.files.writes.isEmpty());
    EXPECT_EQ(m_form->SavePictureDialog1.FileName, path("sea.jpeg"));
    // One sound for each of the three captures.
    EXPECT_EQ(m_fakes.sound.beeps,
              std::vector<platform::SoundKind>(3, platform::SoundKind::Information));
}

TEST_F(CaptureWindow, ZeroSizeRegionEmptiesTheClipboardWithoutDialog)
{
    // A click without movement, a level line and an upright line: 0 x 0, 100 x 0 and 0 x 100. One
    // side of zero is enough to make the region empty.
    for (const auto& [from, to] :
         {std::pair{QPoint(50, 50), QPoint(50, 50)}, std::pair{QPoint(50, 50), QPoint(150, 50)},
          std::pair{QPoint(50, 50), QPoint(50, 150)}}) {
        // A picture is put on the clipboard first, so that a null image afterwards proves it was
        // cleared and not merely left empty.
        m_fakes.clipboard.image = QImage(1, 1, QImage::Format_RGB32);
        capture([&] { drag(from, to, to); });
        EXPECT_TRUE(m_fakes.clipboard.image.isNull());
    }
    EXPECT_EQ(m_fakes.clipboard.clears, 3);
    EXPECT_EQ(m_fakes.clipboard.sets, 0);
    // An empty region never gets as far as the save dialog.
    EXPECT_TRUE(m_proposed.isEmpty());
    EXPECT_EQ(m_fakes.sound.beeps.size(), 3u);
}

TEST_F(CaptureWindow, BandDraggedPastTheWindowStopsAtTheScreenEdges)
{
    const int w = m_screenSize.width(), h = m_screenSize.height();
    // The release at (-40, -60) is held to (0, 0), so the region runs from there to the press at
    // (30, 20) and measures 30 x 20.
    capture([this] { drag(QPoint(30, 20), QPoint(10, 10), QPoint(-40, -60)); });
    EXPECT_EQ(m_fakes.clipboard.image, bgr(m_fakes.screen.image.copy(0, 0, 30, 20)));
    // The last column and row are reachable, as exclusive edges.
    capture([&] { drag(QPoint(w - 30, h - 20), QPoint(w, h), QPoint(w + 50, h + 70)); });
    // The release is held to (w, h) and not to (w - 1, h - 1): w - (w - 30) = 30 columns, the last
    // one of the screen included.
    EXPECT_EQ(m_fakes.clipboard.image, bgr(m_fakes.screen.image.copy(w - 30, h - 20, 30, 20)));
}

TEST_F(CaptureWindow, RightPressClosesWithTheInformationSoundAndSavesNothing)
{
    const int result = capture([this] {
        QTest::mousePress(m_form, Qt::RightButton, {}, QPoint(40, 40));
        QTest::mouseRelease(m_form, Qt::RightButton, {}, QPoint(40, 40));
    });
    EXPECT_EQ(result, TForm14::mrOk);
    EXPECT_EQ(m_fakes.sound.beeps, std::vector{platform::SoundKind::Information});
    // Leaving by the right button does not touch the clipboard, unlike an empty region, which
    // clears it.
    EXPECT_EQ(m_fakes.clipboard.sets + m_fakes.clipboard.clears, 0);
    EXPECT_TRUE(m_proposed.isEmpty());
    EXPECT_TRUE(m_fakes.files.writes.isEmpty());
}

TEST_F(CaptureWindow, SavesByTheChosenExtensionAndKeepsTheFolder)
{
    // The cases alternate between this folder and its parent, so the kept folder has to change
    // with each save.
    QDir(m_dir.path()).mkdir(QStringLiteral("sub"));
    struct Case {
        QString name;
        RegionFormat format;
    };
    // The upper-case JPG shows that letter case does not matter in the extension. The png case has
    // no encoder and must write nothing.
    const Case cases[] = {{QStringLiteral("sub/a.bmp"), RegionFormat::Bmp},
                          {QStringLiteral("b.JPG"), RegionFormat::Jpeg},
                          {QStringLiteral("sub/c.jpeg"), RegionFormat::Jpeg},
                          {QStringLiteral("d.png"), RegionFormat::None}};
    const QImage region = bgr(m_fakes.screen.image.copy(20, 30, 64, 48));
    for (const Case& c : cases) {
        m_answers = {path(c.name)};
        // From (84, 78) to (20, 30) is 64 x 48, the region cut above; the detour through (0, 0)
        // must not count.
        capture([this] { drag(QPoint(84, 78), QPoint(0, 0), QPoint(20, 30)); });
        const QString saved = path(c.name);
        // Name and folder are kept for the png case too, although no file comes of it.
        EXPECT_EQ(m_form->SavePictureDialog1.FileName, saved);
        EXPECT_EQ(m_form->SavePictureDialog1.InitialDir,
                  QDir::toNativeSeparators(QFileInfo(saved).absolutePath()));
        switch (c.format) {
        case RegionFormat::Bmp:
            EXPECT_EQ(readBytes(saved), encodeBmp24(region)) << c.name.toStdString();
            break;
        case RegionFormat::Jpeg:
            // Compared byte for byte, so a change of the quality or of the encoder's settings
            // shows up here.
            EXPECT_EQ(readBytes(saved), encodeJpeg(region, 100)) << c.name.toStdString();
            break;
        case RegionFormat::None:
            EXPECT_FALSE(QFile::exists(saved));
            break;
        }
    }
    // One bmp and two JPEG files; the png name does not even lead to an attempt.
    EXPECT_EQ(m_fakes.files.writes.size(), 3);
    EXPECT_TRUE(m_fakes.dialogs.shown.empty());
}

TEST_F(CaptureWindow, EnterWithoutAMouseSavesTheWholeScreen)
{
    m_answers = {path("all.bmp")};
    // No button was pressed before, so there is no band and Enter takes the full picture.
    capture([this] { QTest::keyClick(m_form, Qt::Key_Return); });
    EXPECT_EQ(readBytes(path("all.bmp")), encodeBmp24(bgr(m_fakes.screen.image)));
    EXPECT_EQ(m_proposed.size(), 1);
}

TEST_F(CaptureWindow, UnwritableJpegIsReportedAndTheWindowCloses)
{
    // Old contents at the target show whether a failed save damages the picture that was there.
    writeBytes(path("sea.jpeg"), "OLD PREVIEW");
    m_fakes.files.writeFailures << path("sea.jpeg");
    m_form->SavePictureDialog1.FileName = path("sea.jpeg");
    m_answers = {path("sea.jpeg")};
    const int result = capture([this] { drag(QPoint(10, 10), QPoint(50, 50), QPoint(110, 60)); });
    // The failed write does not change the result; the error dialog is the only sign of it.
    EXPECT_EQ(result, TForm14::mrOk);
    ASSERT_EQ(m_fakes.dialogs.shown.size(), 1u);
    EXPECT_EQ(m_fakes.dialogs.shown[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(m_fakes.dialogs.shown[0].text.contains(path("sea.jpeg")));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the main window takes input again
    EXPECT_EQ(readBytes(path("sea.jpeg")), QByteArray("OLD PREVIEW"));
    // The old file is not deleted to make room for the new one, so it survives the failure.
    EXPECT_TRUE(m_fakes.files.removes.isEmpty());
    EXPECT_TRUE(m_form->context().R.isEmpty());
    EXPECT_EQ(m_fakes.sound.beeps, std::vector{platform::SoundKind::Information});
    // The clipboard has the region although the file could not be written.
    EXPECT_EQ(m_fakes.clipboard.image.size(), QSize(100, 50));

    // The next capture shows the window whole again, not minimised.
    m_answers.clear();
    capture([this] {
        EXPECT_FALSE(m_form->isMinimized());
        EXPECT_EQ(m_form->geometry(), QGuiApplication::primaryScreen()->geometry());
        QTest::mousePress(m_form, Qt::RightButton, {}, QPoint(5, 5));
    });
}

TEST_F(CaptureWindow, UnwritableBmpIsSilentAndKeepsTheOldPicture)
{
    writeBytes(path("sea.bmp"), "OLD PREVIEW");
    // The same failure as for the JPEG, but for a bmp the window shows no error; the two formats
    // differ on purpose in this test.
    m_fakes.files.writeFailures << path("sea.bmp");
    m_answers = {path("sea.bmp")};
    capture([this] { drag(QPoint(10, 10), QPoint(50, 50), QPoint(110, 60)); });
    EXPECT_TRUE(m_fakes.dialogs.shown.empty());
    EXPECT_EQ(readBytes(path("sea.bmp")), QByteArray("OLD PREVIEW"));
    // The fake lists the attempt even though it fails: one write was tried and not repeated.
    EXPECT_EQ(m_fakes.files.writes, QStringList{path("sea.bmp")});
    EXPECT_TRUE(m_fakes.files.removes.isEmpty());
}

TEST_F(CaptureWindow, BandInWindowCoordinatesRegionInDevicePixels)
{
    // At ratio 2 the picture has twice the pixels each way while the window keeps its size, so the
    // band from (10, 10) to (110, 60) must cut 200 x 100 pixels starting at (20, 20).
    for (const qreal dpr : {1.0, 2.0}) {
        m_fakes.screen.image = patterned(m_screenSize * dpr, dpr);
        const QString saved = path(QStringLiteral("r%1.bmp").arg(dpr));
        m_answers = {saved};
        capture([this] { drag(QPoint(110, 60), QPoint(0, 0), QPoint(10, 10)); });
        const QRect device(QPoint(10, 10) * dpr, QSize(100, 50) * dpr);
        const QImage expected = bgr(m_fakes.screen.image.copy(device));
        EXPECT_EQ(m_fakes.clipboard.image, expected) << dpr;
        EXPECT_EQ(m_fakes.clipboard.image.pixel(0, 0),
                  m_fakes.screen.image.pixel(device.topLeft()));
        // The file holds device pixels; it is not scaled back to the size of the band.
        EXPECT_EQ(readBytes(saved), encodeBmp24(expected)) << dpr;
    }
}

TEST_F(CaptureWindow, BandIsPaintedOverThePictureNeverIntoIt)
{
    // A QImage copy shares its data until one side changes, so this one keeps the original pixels
    // even if the form were to paint into its own.
    const QImage screen = m_fakes.screen.image;
    m_answers = {path("band.bmp")};
    capture([&] {
        QTest::mousePress(m_form, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(m_form, QPoint(220, 120));
        // grab() renders the window with the band on it. The conversion gives the format of the
        // fake picture, which the equality checks below need.
        const QImage shown = m_form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A band of several pixels just outside the region, black and white so that it shows
        // on any picture.
        for (int y = 20 - TForm14::kBandWidth; y < 20; ++y) {
            // Each row above the region has 200 pixels; more than 60 of either colour means a
            // mixed pattern and not a plain line, which could vanish on a picture of its own
            // colour.
            int black = 0, white = 0;
            for (int x = 20; x < 220; ++x) {
                black += shown.pixel(x, y) == qRgb(0, 0, 0);
                white += shown.pixel(x, y) == qRgb(255, 255, 255);
            }
            EXPECT_GT(black, 60) << y;
            EXPECT_GT(white, 60) << y;
        }
        // The region covers columns 20 to 219, so 17 and 222 lie in the side strips just outside
        // it.
        for (int y = 20; y < 120; ++y) {
            EXPECT_NE(shown.pixel(17, y), screen.pixel(17, y)) << "left side at " << y;
            EXPECT_NE(shown.pixel(222, y), screen.pixel(222, y)) << "right side at " << y;
        }
        // Every pixel that will be saved stays in sight, its edges included.
        EXPECT_EQ(shown.copy(20, 20, 200, 100), screen.copy(20, 20, 200, 100));
        // Checked while the band is visible: it exists only in what the window paints, not in the
        // picture that will be cut.
        EXPECT_EQ(m_form->capturedScreen(), screen);
        QTest::mouseRelease(m_form, Qt::LeftButton, {}, QPoint(220, 120));
    });
    EXPECT_EQ(readBytes(path("band.bmp")), encodeBmp24(screen.copy(20, 20, 200, 100)));
    EXPECT_EQ(m_form->capturedScreen(), screen);
}

TEST_F(CaptureWindow, AHintShowsOnScreenAwayFromThePointerAndNeverInThePicture)
{
    const QImage screen = m_fakes.screen.image;
    m_answers = {path("top.bmp")};
    capture([&] {
        EXPECT_EQ(TForm14::hintText(),
                  QStringLiteral("マウスで かこんでね　Enter で ぜんぶ　Esc で やめる"));
        const QRect top = m_form->hintRect();
        // A fatal assertion returns from the script only; the guard would then close the window.
        ASSERT_FALSE(top.isEmpty());
        EXPECT_EQ(top.top(), 0);
        EXPECT_EQ(top.width(), m_form->width());
        const QImage shown = m_form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_NE(shown.copy(top), screen.copy(top)) << "the hint is seen";
        // A pixel 40 rows below the hint is untouched, so the hint paints nothing beyond its own
        // strip there.
        EXPECT_EQ(shown.pixel(5, top.bottom() + 40), screen.pixel(5, top.bottom() + 40));
        // The pointer comes near: the hint goes to the other edge, out of its way.
        QTest::mouseMove(m_form, QPoint(40, top.bottom() + 5));
        // hintRect() follows the pointer: near the top edge it gives the strip along the bottom.
        const QRect bottom = m_form->hintRect();
        EXPECT_EQ(bottom.bottom(), m_form->height() - 1);
        const QImage moved = m_form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The strip that the hint has left shows the plain picture again.
        EXPECT_EQ(moved.copy(top), screen.copy(top));
        // A band over where the hint was: the hint is gone while dragging, and the saved
        // picture holds the screen's pixels only.
        const int h = m_form->height() - 1;
        // (QTest takes the point (0, 0) for the widget's centre.)
        QTest::mousePress(m_form, Qt::LeftButton, {}, QPoint(1, 0));
        QTest::mouseMove(m_form, QPoint(300, h));
        // An empty rectangle stands for no hint; a drag may pass over either edge, so neither is
        // used.
        EXPECT_TRUE(m_form->hintRect().isEmpty());
        const QImage dragging = m_form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // From column 1 to 300 is 299 wide, and h, one less than the window's height, leaves out
        // the last row.
        EXPECT_EQ(dragging.copy(1, 0, 299, h), screen.copy(1, 0, 299, h));
        QTest::mouseRelease(m_form, Qt::LeftButton, {}, QPoint(300, h));
    });
    EXPECT_EQ(readBytes(path("top.bmp")),
              encodeBmp24(screen.copy(1, 0, 299, m_screenSize.height() - 1)));
}

TEST_F(CaptureWindow, EscapeLeavesWithoutSavingAsARightPressDoes)
{
    struct Case {
        const char* what;
        bool dragging;
    };
    for (const Case& c : {Case{"before a press", false}, Case{"in the middle of a drag", true}}) {
        // The fake gathers sounds across captures, so the list is emptied to count one sound for
        // each case.
        m_fakes.sound.beeps.clear();
        const int result = capture([&] {
            if (c.dragging) {
                QTest::mousePress(m_form, Qt::LeftButton, {}, QPoint(20, 20));
                QTest::mouseMove(m_form, QPoint(120, 90));
            }
            QTest::keyClick(m_form, Qt::Key_Escape);
            // The script is still running, so this release comes after Escape but before
            // ShowModal() returns. It must not be taken for the end of a drag, which would save
            // the region or sound again.
            if (c.dragging)
                QTest::mouseRelease(m_form, Qt::LeftButton, {}, QPoint(120, 90));
        });
        EXPECT_EQ(result, TForm14::mrOk) << c.what;
        EXPECT_EQ(m_fakes.sound.beeps, std::vector{platform::SoundKind::Information}) << c.what;
        EXPECT_TRUE(m_form->context().R.isEmpty()) << c.what;
        EXPECT_FALSE(m_form->context().FDrag) << c.what;
    }
    // These counters are not cleared between the cases, so zero here covers both.
    EXPECT_EQ(m_fakes.clipboard.sets + m_fakes.clipboard.clears, 0);
    EXPECT_TRUE(m_proposed.isEmpty());
    EXPECT_TRUE(m_fakes.files.writes.isEmpty());
}

// The real dialog, answered through its own widgets.
class CaptureRealDialog : public CaptureWindow
{
protected:
    void SetUp() override
    {
        // The base goes first, because it creates the form and installs the runner that the next
        // line takes away. With an empty runner the form opens the real file dialog.
        CaptureWindow::SetUp();
        m_form->SavePictureDialog1.setRunner({});
    }
};

TEST_F(CaptureRealDialog, NameWithoutExtensionIsSavedAsJpeg)
{
    m_form->SavePictureDialog1.FileName = path("sea.jpeg");
    // Armed before the capture; it acts inside the dialog's own loop once the drag has opened it.
    whenModal<QFileDialog>([this](QFileDialog* dialog) {
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("jpeg"));
        // The filter's descriptions as they are written, the first one selected.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        QStringList shown;
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        EXPECT_EQ(shown.join(u'|'), QStringLiteral("全て(*.*)|BMP|JPEG"));
        EXPECT_EQ(types->currentIndex(), 0);
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(m_dir.path()).canonicalPath());
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("sea.jpeg"));
        EXPECT_NE(dialog->findChild<QLabel*>(QStringLiteral("previewPane")), nullptr);
        // No extension is typed, so the default suffix has to make typed.jpeg of it.
        edit->setText(QStringLiteral("typed"));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
    });
    capture([this] { drag(QPoint(10, 10), QPoint(50, 50), QPoint(110, 60)); });
    const QString saved = path("typed.jpeg");
    EXPECT_EQ(readBytes(saved), encodeJpeg(bgr(m_fakes.screen.image.copy(10, 10, 100, 50))));
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QFileInfo(m_form->SavePictureDialog1.FileName).canonicalFilePath(),
              QFileInfo(saved).canonicalFilePath());
    EXPECT_EQ(QDir(m_form->SavePictureDialog1.InitialDir).canonicalPath(),
              QDir(m_dir.path()).canonicalPath());

    // Without a proposed name the next dialog opens in the kept folder.
    m_form->SavePictureDialog1.FileName.clear();
    // Created without a parent, so the test owns the dialog; it is only inspected and never shown.
    std::unique_ptr<QFileDialog> next(m_form->SavePictureDialog1.createFileDialog(nullptr));
    EXPECT_EQ(QDir(next->directory()).canonicalPath(), QDir(m_dir.path()).canonicalPath());
}

TEST_F(CaptureRealDialog, ANameThatCannotBeSavedIsSaidAndTheDialogStaysOpen)
{
    m_form->SavePictureDialog1.FileName = path("sea.jpeg");
    // Lives outside the watcher, so it stays false if no dialog ever appeared and the checks in
    // there never ran.
    bool stayedOpen = false;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        // The second name shows that capitals make no difference to the refusal, the third that
        // the last extension decides and not a .jpeg in the middle.
        for (const char* name : {"sea.png", "sea.PNG", "sea.jpeg.txt"}) {
            edit->setText(QString::fromUtf8(name));
            static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
            EXPECT_TRUE(dialog->isVisible()) << name;
        }
        stayedOpen = dialog->isVisible();
        edit->setText(QStringLiteral("sea.bmp"));
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
    });
    capture([this] { drag(QPoint(10, 10), QPoint(50, 50), QPoint(110, 60)); });
    EXPECT_TRUE(stayedOpen);
    // One message for each refused name, none for the bmp that was accepted.
    ASSERT_EQ(m_fakes.dialogs.shown.size(), 3u);
    const QString first = m_fakes.dialogs.shown[0].text;
    // The message must quote the typed name and offer both extensions that can be saved.
    EXPECT_TRUE(first.contains(QStringLiteral("「sea.png」")) && first.contains(".jpeg") &&
                first.contains(".bmp"))
        << first.toStdString();
    EXPECT_FALSE(QFile::exists(path("sea.png")));
    // The name corrected in the same dialog is saved.
    EXPECT_EQ(readBytes(path("sea.bmp")),
              encodeBmp24(bgr(m_fakes.screen.image.copy(10, 10, 100, 50))));
}

TEST_F(CaptureRealDialog, ReplacingTheProposedPictureAsksFirst)
{
    const QString old = path("sea.jpeg");
    // A real JPEG and not mere filler bytes, because the preview pane has to decode it.
    QImage oldPicture(40, 30, QImage::Format_RGB32);
    oldPicture.fill(Qt::blue);
    ASSERT_TRUE(oldPicture.save(old, "JPEG"));
    const QByteArray oldBytes = readBytes(old);
    m_form->SavePictureDialog1.FileName = old;
    int questions = 0;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        // The preview pane shows the picture under the cursor.
        auto* pane = dialog->findChild<QLabel*>(QStringLiteral("previewPane"));
        ASSERT_NE(pane, nullptr);
        // Raised by hand in place of moving the cursor to the file in the dialog's list.
        emit dialog->currentChanged(old);
        EXPECT_FALSE(pane->pixmap().isNull());
        // Armed before accept(), which does not return while the question is open; the answer is
        // given from within that nested loop.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            ++questions;
            // Gallerio's own words, as the copy asks, not Qt's kanji.
            EXPECT_EQ(box->text(), platform::QtCopyUi::replaceQuestion(
                                       QStringLiteral("sea.jpeg"), QDir(m_dir.path()).dirName(),
                                       QStringLiteral("きりとった え")));
            EXPECT_EQ(box->windowTitle(), QStringLiteral("確認"));
            // The button that keeps the old picture is the default, so a bare Enter does not
            // replace it.
            ASSERT_NE(box->defaultButton(), nullptr);
            EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("おきかえない"));
            EXPECT_EQ(box->button(QMessageBox::Yes)->text(), QStringLiteral("おきかえる"));
            box->button(QMessageBox::No)->click();
        });
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
        EXPECT_TRUE(dialog->isVisible()) << "No keeps the dialog open";
        EXPECT_EQ(readBytes(old), oldBytes);
        // The first watcher stopped after its one answer, so the second question needs a new one,
        // this time saying yes.
        whenModal<QMessageBox>([&](QMessageBox* box) {
            ++questions;
            box->button(QMessageBox::Yes)->click();
        });
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
    });
    capture([this] { drag(QPoint(10, 10), QPoint(50, 50), QPoint(110, 60)); });
    // Exactly one question for each of the two accepts.
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(readBytes(old), encodeJpeg(bgr(m_fakes.screen.image.copy(10, 10, 100, 50))));
}

TEST_F(CaptureRealDialog, AnOldPictureOfAnotherLetterCaseIsAskedAboutToo)
{
    // On a file system that tells capitals apart this is a different file from sea.jpeg, so a
    // plain test for the proposed name would not find it.
    writeBytes(path("SEA.JPEG"), "old");
    m_form->SavePictureDialog1.FileName = path("sea.jpeg");
    int questions = 0;
    whenModal<QFileDialog>([&](QFileDialog* dialog) {
        whenModal<QMessageBox>([&](QMessageBox* box) {
            ++questions;
            // The question quotes the name as proposed, not the spelling of the file on disk.
            EXPECT_EQ(box->text(), platform::QtCopyUi::replaceQuestion(
                                       QStringLiteral("sea.jpeg"), QDir(m_dir.path()).dirName(),
                                       QStringLiteral("きりとった え")));
            box->button(QMessageBox::No)->click();
        });
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides it
        EXPECT_TRUE(dialog->isVisible());
        // After No the dialog is still open and would hold up the capture, so it is cancelled to
        // let the window close.
        dialog->reject();
    });
    capture([this] { drag(QPoint(10, 10), QPoint(50, 50), QPoint(110, 60)); });
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(readBytes(path("SEA.JPEG")), "old");
}
