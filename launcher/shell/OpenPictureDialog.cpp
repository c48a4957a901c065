// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/OpenPictureDialog.h"

#include "launcher/imaging/PicturePreviewPane.h"
#include "launcher/imaging/SaveFilter.h"
#include "platform/widgets/QtDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <memory>

namespace gallerio
{

// Sets up and runs Qt's own file dialog for choosing existing files, with places in the side bar
// and a preview pane. createOpenPictureDialog only configures it; runOpenPictureDialog shows it,
// waits and returns the choice.
QFileDialog* createOpenPictureDialog(QWidget* parent, const QString& folder,
                                     const QStringList& places)
{
    auto* dialog = new QFileDialog(parent);
    // Set before the other properties, as Qt advises; the pane and side bar need a dialog made of
    // Qt widgets.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The filter's own descriptions, as the list shows them.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setDirectory(folder);
    const QStringList filters = qtNameFilters(kOpenPictureFilter);
    dialog->setNameFilters(filters);
    // first() must not be called on an empty list.
    if (!filters.isEmpty())
        dialog->selectNameFilter(filters.first());
    platform::setSideBarPlaces(dialog, places);
    addPicturePreviewPane(dialog);
    fitFileDialogToContent(dialog, folder);
    return dialog;
}

QStringList runOpenPictureDialog(QWidget* parent, const QString& folder, const QStringList& places)
{
    // Deletes the dialog on return instead of leaving it to its parent.
    const std::unique_ptr<QFileDialog> dialog(createOpenPictureDialog(parent, folder, places));
    if (dialog->exec() != QDialog::Accepted)
        return {};
    QStringList chosen;
    for (const QString& path : dialog->selectedFiles())
        chosen << QDir::toNativeSeparators(path);
    return chosen;
}

} // namespace gallerio
