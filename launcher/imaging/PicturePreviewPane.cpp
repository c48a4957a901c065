#include "launcher/imaging/PicturePreviewPane.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>

namespace gallerio
{

namespace
{

constexpr int kPreviewSide = 200;
// Pictures larger than this are not decoded for the preview pane.
constexpr qint64 kPreviewFileLimit = 64 * 1024 * 1024;

void showPreview(QLabel* pane, const QString& path)
{
    QFileInfo info(path);
    if (!info.isFile() || info.size() > kPreviewFileLimit) {
        pane->clear();
        return;
    }
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kPreviewSide || size.height() > kPreviewSide))
        reader.setScaledSize(size.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio));
    const QImage picture = reader.read();
    if (picture.isNull())
        pane->clear();
    else
        pane->setPixmap(QPixmap::fromImage(picture));
}

QLabel* addPane(QFileDialog* dialog)
{
    auto* pane = new QLabel(dialog);
    pane->setObjectName(QStringLiteral("previewPane"));
    pane->setFixedSize(kPreviewSide, kPreviewSide);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameShape(QFrame::StyledPanel);
    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    if (!grid)
        return pane;
    // Beside the folder's files (row 1 of Qt's dialog), so that the address row above keeps
    // the whole width of the dialog and shows its path whole.
    const int column = grid->columnCount();
    grid->addWidget(pane, 1, column, 1, 1, Qt::AlignTop);
    if (QLayoutItem* address = grid->itemAtPosition(0, 1)) {
        int row = 0, col = 0, rows = 0, cols = 0;
        grid->getItemPosition(grid->indexOf(address), &row, &col, &rows, &cols);
        grid->removeItem(address);
        grid->addItem(address, row, col, rows, column + 1 - col);
    }
    return pane;
}

} // namespace

void addPicturePreviewPane(QFileDialog* dialog)
{
    QLabel* pane = addPane(dialog);
    QObject::connect(dialog, &QFileDialog::currentChanged, pane,
                     [pane](const QString& path) { showPreview(pane, path); });
}

void addPicturePreviewPane(QFileDialog* dialog, const QImage& saved)
{
    QLabel* pane = addPane(dialog);
    if (saved.isNull())
        return;
    QImage shown = saved;
    if (saved.width() > kPreviewSide || saved.height() > kPreviewSide)
        shown =
            saved.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pane->setPixmap(QPixmap::fromImage(shown));
}

} // namespace gallerio
