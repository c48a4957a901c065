// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/SavePictureDialog.h"

#include "launcher/imaging/PicturePreviewPane.h"
#include "launcher/imaging/RegionSaver.h"
#include "launcher/imaging/SaveFilter.h"
#include "platform/FileSystem.h"
#include "platform/widgets/CopyUi.h"
#include "platform/widgets/QtDialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <memory>

namespace gallerio
{

namespace
{

// Keeps itself open for a name that would save nothing, and says why.
class PictureFileDialog : public QFileDialog
{
public:
    PictureFileDialog(QWidget* parent, platform::Dialogs* messages,
                      const platform::FileSystem* files, bool askToReplace)
        : QFileDialog(parent), m_messages(messages), m_files(files), m_askToReplace(askToReplace)
    {
        // Qt's own question is in kanji; ours is asked in accept.
        setOption(QFileDialog::DontConfirmOverwrite);
    }

    // Each early return skips QFileDialog::accept, which leaves the dialog open so that another
    // name can be given. A name that passes both checks goes on to it, as do a folder and an empty
    // selection.
    void accept() override
    {
        // selectedFiles adds the default suffix to a name typed without one, so with "jpeg" set,
        // "cat" is checked as "cat.jpeg".
        const QStringList chosen = selectedFiles();
        // A folder typed or chosen is entered by the dialog itself.
        if (!chosen.isEmpty() && !QFileInfo(chosen.constFirst()).isDir()) {
            const QString why = SavePictureDialog::unsavableName(chosen.constFirst());
            if (!why.isEmpty()) {
                // Stands in when no Messages were given.
                platform::QtDialogs own;
                (m_messages ? *m_messages : static_cast<platform::Dialogs&>(own)).error(this, why);
                return;
            }
            if (m_askToReplace && taken(chosen.constFirst())) {
                const QFileInfo file(chosen.constFirst());
                if (!platform::QtCopyUi::askReplaceOne(this, file.fileName(),
                                                       file.absoluteDir().dirName(),
                                                       SavePictureDialog::kReplacedWith))
                    return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool taken(const QString& path) const
    {
        // The FileSystem is asked with native separators, QFileInfo with the path as Qt gave it.
        const QString native = QDir::toNativeSeparators(path);
        return m_files ? m_files->fileExists(native) : QFileInfo::exists(path);
    }

    // This and m_files may be null; both are borrowed and must outlive the dialog.
    platform::Dialogs* m_messages;
    const platform::FileSystem* m_files;
    bool m_askToReplace;
};

} // namespace

QString SavePictureDialog::unsavableName(const QString& path)
{
    // The same test decides the format in saveRegion, so a name let through here has one. It
    // splits at forward slashes, hence the conversion first.
    if (regionFormatOf(QDir::fromNativeSeparators(path)) != RegionFormat::None)
        return {};
    return QStringLiteral("「%1」では ほぞんできません。\n"
                          "なまえの おわりを .jpeg か .bmp に してください。")
        .arg(QFileInfo(path).fileName());
}

bool SavePictureDialog::Execute(QWidget* parent)
{
    // Both ways answer a cancelled dialog with an empty text, which becomes false below.
    const QString chosen = m_runner ? m_runner(*this, parent) : runFileDialog(parent);
    // Dropped before the check, so that a cancelled dialog lets go of the picture too; FileName
    // changes only on acceptance.
    Picture = QImage();
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}

QFileDialog* SavePictureDialog::createFileDialog(QWidget* parent) const
{
    auto* dialog = new PictureFileDialog(parent, Messages, Files, OverwritePrompt);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The combo shows the descriptions only, as the filter's own texts.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(DefaultExt);
    const QStringList filters = qtNameFilters(Filter);
    dialog->setNameFilters(filters);
    // FilterIndex 2 picks filters[1]; an index out of range, 0 included, selects nothing here.
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog->selectNameFilter(filters[FilterIndex - 1]);
    if (!InitialDir.isEmpty())
        dialog->setDirectory(InitialDir);
    // A proposed name with a folder opens that folder, as InitialDir yields to it.
    if (!FileName.isEmpty())
        dialog->selectFile(FileName);

    // Calling an empty std::function would throw, so without a SideBar this step is left out.
    if (SideBar)
        platform::setSideBarPlaces(dialog, SideBar());
    addPicturePreviewPane(dialog, Picture);
    fitFileDialogToContent(dialog, dialog->directory().absolutePath());
    return dialog;
}

QString SavePictureDialog::runFileDialog(QWidget* parent) const
{
    // Deletes the dialog on every way out; left to its parent, it would live as long as the parent
    // does.
    const std::unique_ptr<QFileDialog> dialog(createFileDialog(parent));
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return QDir::toNativeSeparators(dialog->selectedFiles().constFirst());
}

} // namespace gallerio
