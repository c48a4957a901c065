/*
 * Asks the user what to do with a file that exists already, and shows the progress of a running
 * copy in a window that can cancel it. One progress dialog is held from beginProgress to
 * endProgress, and step updates it in between and passes the user's cancel back to the caller. The
 * question box is independent of that dialog and lives only for the one call.
 */
#include "platform/CopyUi.h"

#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

namespace platform
{

// Constructor and destructor stand here because the header only forward-declares QProgressDialog,
// and unique_ptr needs the full type to delete it.
QtCopyUi::QtCopyUi() = default;
QtCopyUi::~QtCopyUi() = default;

ReplaceAnswer QtCopyUi::askReplace(QWidget* owner, const QString& name,
                                   const QString& destinationFolder)
{
    // Both texts go in through one arg call, so a "%2" inside the folder's name is not taken for a
    // placeholder.
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"),
                    QStringLiteral("%1 には もう「%2」が あります。\n"
                                   "コピーする ファイルで おきかえますか？")
                        .arg(destinationFolder, name),
                    QMessageBox::NoButton, owner);
    QPushButton* replace = box.addButton(QStringLiteral("おきかえる"), QMessageBox::YesRole);
    QPushButton* all = box.addButton(QStringLiteral("ぜんぶ おきかえる"), QMessageBox::YesRole);
    QPushButton* skip = box.addButton(QStringLiteral("おきかえない"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    // Keeping the old file is the answer that loses nothing.
    box.setDefaultButton(skip);
    box.setEscapeButton(cancel);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == replace)
        return ReplaceAnswer::Replace;
    if (clicked == all)
        return ReplaceAnswer::ReplaceAll;
    if (clicked == skip)
        return ReplaceAnswer::Skip;
    // Reached by the cancel button and by Escape, which setEscapeButton ties to it.
    return ReplaceAnswer::Cancel;
}

void QtCopyUi::beginProgress(QWidget* owner, int total)
{
    m_progress = std::make_unique<QProgressDialog>(QStringLiteral("コピーしています…"),
                                                   QStringLiteral("キャンセル"), 0, total, owner);
    m_progress->setWindowTitle(QStringLiteral("コピー"));
    m_progress->setWindowModality(Qt::WindowModal);
    // Only a copy that takes more than a moment shows the window.
    m_progress->setMinimumDuration(800);
    // Without these two, reaching total would reset and hide the dialog before endProgress.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setValue(0);
}

bool QtCopyUi::step(int done, const QString& name)
{
    if (!m_progress)
        return true;
    m_progress->setLabelText(QStringLiteral("コピーしています…\n%1").arg(name));
    // On a window-modal dialog setValue also processes pending events, so a click on cancel is
    // seen by the check that follows.
    m_progress->setValue(done);
    return !m_progress->wasCanceled();
}

void QtCopyUi::endProgress()
{
    m_progress.reset();
}

} // namespace platform
