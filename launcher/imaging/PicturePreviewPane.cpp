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

} // namespace

void addPicturePreviewPane(QFileDialog* dialog)
{
    auto* pane = new QLabel(dialog);
    pane->setObjectName(QStringLiteral("previewPane"));
    pane->setFixedSize(kPreviewSide, kPreviewSide);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(dialog, &QFileDialog::currentChanged, pane,
                     [pane](const QString& path) { showPreview(pane, path); });
}

} // namespace gallerio
