#include "launcher/shell/OpenPictureDialog.h"

#include "launcher/imaging/SaveFilter.h"

#include <QFileDialog>

namespace gallerio
{

QStringList runOpenPictureDialog(QWidget* parent, const QString& folder)
{
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setDirectory(folder);
    const QStringList filters = qtNameFilters(kOpenPictureFilter);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty())
        dialog.selectNameFilter(filters.first());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

} // namespace gallerio
