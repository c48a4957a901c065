#include "launcher/imaging/SavePictureDialog.h"

#include "launcher/imaging/SaveFilter.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <memory>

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

bool SavePictureDialog::Execute(QWidget* parent)
{
    const QString chosen = m_runner ? m_runner(*this, parent) : runFileDialog(parent);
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

    auto* pane = new QLabel(dialog);
    pane->setObjectName(QStringLiteral("previewPane"));
    pane->setFixedSize(kPreviewSide, kPreviewSide);
    pane->setAlignment(Qt::AlignCenter);
    pane->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(dialog, &QFileDialog::currentChanged, pane,
                     [pane](const QString& path) { showPreview(pane, path); });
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
