#include "launcher/imaging/SavePictureDialog.h"

#include "launcher/imaging/PicturePreviewPane.h"
#include "launcher/imaging/SaveFilter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <memory>

namespace gallerio
{

bool SavePictureDialog::Execute(QWidget* parent)
{
    const QString chosen = m_runner ? m_runner(*this, parent) : runFileDialog(parent);
    Picture = QImage();
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}

QFileDialog* SavePictureDialog::createFileDialog(QWidget* parent) const
{
    auto* dialog = new QFileDialog(parent);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The combo shows the descriptions only, as the filter's own texts.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !OverwritePrompt);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(DefaultExt);
    const QStringList filters = qtNameFilters(Filter);
    dialog->setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog->selectNameFilter(filters[FilterIndex - 1]);
    if (!InitialDir.isEmpty())
        dialog->setDirectory(InitialDir);
    // A proposed name with a folder opens that folder, as InitialDir yields to it.
    if (!FileName.isEmpty())
        dialog->selectFile(FileName);

    addPicturePreviewPane(dialog, Picture);
    fitFileDialogToContent(dialog, dialog->directory().absolutePath());
    return dialog;
}

QString SavePictureDialog::runFileDialog(QWidget* parent) const
{
    const std::unique_ptr<QFileDialog> dialog(createFileDialog(parent));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return QDir::toNativeSeparators(dialog->selectedFiles().constFirst());
}

} // namespace gallerio
