// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/OpenPictureDialog.h"
#include "launcher/imaging/SavePictureDialog.h"
#include "launcher/imaging/ScreenCapture.h"
#include "launcher/imaging/TForm14.h"
#include "tests/shell/ShellWorld.h"
#include "tests/support/Fakes.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

// The folder command's dialog: Qt's own, in the folder shown, several files at once, the works
// filters as their texts read, the first one chosen, and a picture preview pane.
TEST(OpenPictureDialog, IsConfiguredForTheFolderCommand)
{
    QTemporaryDir folder;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(folder.path() + "/sea.bmp"));
    testing_support::writeBytes(folder.path() + "/sea.mwx", "work");

    const std::unique_ptr<QFileDialog> dialog(
        gallerio::createOpenPictureDialog(nullptr, folder.path()));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());

    dialog->show();
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i)
        shown << types->itemText(i);
    EXPECT_EQ(types->currentIndex(), 0);
    EXPECT_EQ(shown, QStringList({"全てのファイル", "マイクロワールドの作品 (*.mw*)", "メモ(*.txt)",
                                  "画像(JPEG)", "画像(BMP)"}));

    auto* pane = dialog->findChild<QLabel*>(QStringLiteral("previewPane"));
    ASSERT_NE(pane, nullptr);
    emit dialog->currentChanged(folder.path() + "/sea.bmp");
    EXPECT_FALSE(pane->pixmap().isNull());
    emit dialog->currentChanged(folder.path() + "/sea.mwx");
    EXPECT_TRUE(pane->pixmap().isNull());
    dialog->hide();
}

namespace
{

// A folder as a class keeps it: works, pictures and a memo under a long Japanese path.
class FolderDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shared = temp.path() + "/プログラム/【みんなのLOGO】";
        personal = temp.path() + "/Desktop/【わたしのLOGO】";
        desktop = temp.path() + "/Desktop";
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_TRUE(QDir().mkpath(personal));
        QImage picture(640, 480, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(shared + "/うみの さかな.jpeg"));
        testing_support::writeBytes(shared + "/うみの さかな.mwx", QByteArray(16 * 1024, 'w'));
        testing_support::writeBytes(shared + "/2026_01_05.txt", "memo");
    }
    QTemporaryDir temp;
    QString shared, personal, desktop;
};

// The side bar lists the two works folders and the desktop; a place that does not exist is left
// out rather than shown as a dead entry.
TEST_F(FolderDialog, SideBarListsTheWorksFoldersAndTheDesktop)
{
    const std::unique_ptr<QFileDialog> dialog(gallerio::createOpenPictureDialog(
        nullptr, shared, {shared, personal, desktop, temp.path() + "/nowhere"}));
    QStringList places;
    for (const QUrl& url : dialog->sidebarUrls())
        places << url.toLocalFile();
    EXPECT_EQ(places, QStringList({shared, personal, desktop}));
}

// The picture save dialog offers the same places as the folder dialog.
TEST(SavePictureDialogSideBar, IsTheFolderDialogsSideBar)
{
    shelltest::ShellWorld w;
    w.work(w.shared, "abc.mwx");
    w.start();
    const auto places = [](QFileDialog* dialog) {
        QStringList out;
        for (const QUrl& url : dialog->sidebarUrls())
            out << url.toLocalFile();
        return out;
    };
    const std::unique_ptr<QFileDialog> save(w.form14->SavePictureDialog1.createFileDialog(nullptr));
    EXPECT_EQ(places(save.get()), QStringList({w.shared, w.personal, w.desktop}));
}

// Every column shows its texts whole, and the address bar the whole folder path: in the folder
// dialog and in the save dialog.
void expectNothingCut(QFileDialog* dialog, const QString& folder)
{
    dialog->show();
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    if (!details->isVisible())
        dialog->setViewMode(QFileDialog::Detail);
    ASSERT_TRUE(details->isVisible()) << "the detail view is shown";
    const QModelIndex root = details->rootIndex();
    ASSERT_TRUE(QTest::qWaitFor([&] { return details->model()->rowCount(root) == 3; }, 5000));
    QTest::qWait(50); // sizes and dates arrive after the names
    QCoreApplication::processEvents();
    QHeaderView* header = details->header();
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        // QTreeView hides the width its texts need behind QAbstractItemView's public face.
        const int needed = static_cast<QAbstractItemView*>(details)->sizeHintForColumn(c);
        EXPECT_GE(header->sectionSize(c), needed) << "column " << c << " is cut";
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << "title of column " << c;
    }
    EXPECT_LE(header->length(), details->viewport()->width()) << "columns run off the view";

    auto* address = dialog->findChild<QComboBox*>(QStringLiteral("lookInCombo"));
    ASSERT_NE(address, nullptr);
    const int pathWidth =
        address->fontMetrics().horizontalAdvance(QDir::toNativeSeparators(folder));
    // The arrow and the frame take about 30 pixels of the combo.
    EXPECT_GE(address->width(), pathWidth + 30);
    dialog->hide();
}

TEST_F(FolderDialog, ColumnsAndAddressAreNotCut)
{
    const std::unique_ptr<QFileDialog> open(
        gallerio::createOpenPictureDialog(nullptr, shared, {shared, personal, desktop}));
    expectNothingCut(open.get(), shared);

    gallerio::SavePictureDialog settings;
    settings.FileName = shared + "/うみの さかな.jpeg";
    const std::unique_ptr<QFileDialog> save(settings.createFileDialog(nullptr));
    expectNothingCut(save.get(), shared);
}

// The save dialog's pane shows the region being saved, whatever file is under the cursor.
TEST(SavePictureDialogPane, ShowsTheRegionBeingSaved)
{
    QTemporaryDir folder;
    QImage other(40, 30, QImage::Format_RGB32);
    other.fill(Qt::green);
    ASSERT_TRUE(other.save(folder.path() + "/old.bmp"));

    gallerio::SavePictureDialog settings;
    settings.FileName = folder.path() + "/sea.jpeg";
    QImage region(400, 100, QImage::Format_BGR888);
    region.fill(Qt::red);
    settings.Picture = region;
    const std::unique_ptr<QFileDialog> dialog(settings.createFileDialog(nullptr));
    auto* pane = dialog->findChild<QLabel*>(QStringLiteral("previewPane"));
    ASSERT_NE(pane, nullptr);
    auto shown = [&] { return pane->pixmap().toImage(); };
    ASSERT_FALSE(shown().isNull());
    EXPECT_EQ(shown().size(), QSize(200, 50));
    EXPECT_EQ(shown().pixelColor(100, 25), QColor(Qt::red));
    emit dialog->currentChanged(folder.path() + "/old.bmp");
    EXPECT_EQ(shown().pixelColor(100, 25), QColor(Qt::red));
}

// The capture window hands the region it saves to the dialog, and the dialog lets go of it.
TEST(SavePictureDialogPane, CaptureWindowHandsOverItsRegion)
{
    testing_support::FakeServices fakes;
    QImage screen(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            screen.setPixel(x, y, qRgb(x, y, 77));
    fakes.screen.image = screen;
    QWidget main;
    auto* form = new gallerio::TForm14(fakes.services, &main);
    QImage handed;
    form->SavePictureDialog1.setRunner([&](const gallerio::SavePictureDialog& s, QWidget*) {
        handed = s.Picture;
        return QString();
    });
    form->setCapturedScreen(gallerio::CaptureRect(fakes.screen));
    QTimer::singleShot(0, form, [form] {
        QTest::mousePress(form, Qt::LeftButton, {}, QPoint(10, 20));
        QTest::mouseMove(form, QPoint(60, 50));
        QTest::mouseRelease(form, Qt::LeftButton, {}, QPoint(60, 50));
    });
    QTimer::singleShot(5000, form, [form] { form->close(); });
    form->ShowModal();
    ASSERT_EQ(handed.size(), QSize(50, 30));
    EXPECT_EQ(handed.pixelColor(0, 0), QColor(qRgb(10, 20, 77)));
    EXPECT_TRUE(form->SavePictureDialog1.Picture.isNull());
}

} // namespace
