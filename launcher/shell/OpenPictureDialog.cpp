#include "launcher/shell/OpenPictureDialog.h"

#include "launcher/imaging/PicturePreviewPane.h"
#include "launcher/imaging/SaveFilter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QUrl>
#include <memory>

namespace gallerio
{

namespace
{

// Columns of the detail view: name, size, type, date.
constexpr int kNameColumn = 0;
constexpr int kNameWidth = 260;

// The sizes, types and dates of a works folder ("16.0 KiB", "JPEG 画像", "2026/01/05 13:45")
// are cut at Qt's default widths: each column takes the width of its widest text, and the
// dialog grows so that the names keep their room and the address is not shortened.
void fitToContent(QFileDialog* dialog, const QString& folder)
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
    const int pane = 200;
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

} // namespace

QFileDialog* createOpenPictureDialog(QWidget* parent, const QString& folder,
                                     const QStringList& places)
{
    auto* dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The filter's own descriptions, as the list shows them.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setDirectory(folder);
    const QStringList filters = qtNameFilters(kOpenPictureFilter);
    dialog->setNameFilters(filters);
    if (!filters.isEmpty())
        dialog->selectNameFilter(filters.first());
    QList<QUrl> side;
    for (const QString& place : places) {
        if (!place.isEmpty() && QFileInfo(place).isDir())
            side << QUrl::fromLocalFile(QDir::fromNativeSeparators(place));
    }
    if (!side.isEmpty())
        dialog->setSidebarUrls(side);
    addPicturePreviewPane(dialog);
    fitToContent(dialog, folder);
    return dialog;
}

QStringList runOpenPictureDialog(QWidget* parent, const QString& folder, const QStringList& places)
{
    const std::unique_ptr<QFileDialog> dialog(createOpenPictureDialog(parent, folder, places));
    if (dialog->exec() != QDialog::Accepted)
        return {};
    QStringList chosen;
    for (const QString& path : dialog->selectedFiles())
        chosen << QDir::toNativeSeparators(path);
    return chosen;
}

} // namespace gallerio
