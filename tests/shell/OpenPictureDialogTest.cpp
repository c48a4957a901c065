#include "launcher/shell/OpenPictureDialog.h"
#include "tests/support/Fakes.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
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
