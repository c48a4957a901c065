// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PicturePreviewPane.h"

#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/PictureLimits.h"
#include "launcher/imaging/PictureVetting.h"

#include <QBuffer>
#include <QFile>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTreeView>

namespace gallerio
{

namespace
{

constexpr int kPreviewSide = 200;
// Columns of the detail view: name, size, type, date.
constexpr int kNameColumn = 0;
constexpr int kNameWidth = 260;

// Pictures larger than this are not decoded for the preview pane.
constexpr qint64 kPreviewFileLimit = 64 * 1024 * 1024;

void showPreview(QLabel* pane, const QString& path)
{
    QFileInfo info(path);
    if (!info.isFile() || info.size() > kPreviewFileLimit) {
        pane->clear();
        return;
    }
    // The reader the file's name names, never one the content picks, and a PNG only once its
    // chunks are seen to lie inside the file: a chunk's length is what libpng allocates.
    const PictureDecoder::Kind kind = PictureDecoder::kindOf(path);
    const bool png = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
    if (kind == PictureDecoder::Kind::Other && !png) {
        pane->clear();
        return;
    }
    QByteArray bytes;
    if (png) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !pngLayout(bytes = file.readAll()).whole) {
            pane->clear();
            return;
        }
    }
    QBuffer buffer(&bytes);
    QImageReader reader;
    if (png) {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(path);
    }
    reader.setFormat(png ? "png" : kind == PictureDecoder::Kind::Jpeg ? "jpeg" : "bmp");
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || std::int64_t(size.width()) * size.height() > kMaxPicturePixels) {
        pane->clear();
        return;
    }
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

// The sizes, types and dates of a works folder ("16.0 KiB", "JPEG 画像", "2026/01/05 13:45")
// are cut at Qt's default widths: each column takes the width of its widest text, and the
// dialog grows so that the names keep their room and the address is not shortened.
void fitFileDialogToContent(QFileDialog* dialog, const QString& folder)
{
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (details) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setMinimumSectionSize(40);
        for (int c = 0; c < header->count(); ++c)
            header->setSectionResizeMode(c, c == kNameColumn ? QHeaderView::Stretch
                                                             : QHeaderView::ResizeToContents);
    }
    const QFontMetrics metrics = dialog->fontMetrics();
    // Texts as wide as the widest the columns hold, in the dialog's own font.
    const int columns = metrics.horizontalAdvance(QStringLiteral("1023.9 KiB")) +
                        metrics.horizontalAdvance(QStringLiteral("Microsoft Word 文書")) +
                        metrics.horizontalAdvance(QStringLiteral("2026/12/31 23:59")) + 3 * 24;
    const int sideBar = 160;
    const int pane = kPreviewSide;
    const int address = metrics.horizontalAdvance(QDir::toNativeSeparators(folder)) + 200;
    int width = std::max(sideBar + kNameWidth + columns + pane + 60, sideBar + address + pane);
    int height = 520;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size();
        width = std::min(width, room.width());
        height = std::min(height, room.height());
    }
    dialog->resize(width, height);
}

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
