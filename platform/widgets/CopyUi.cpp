// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/CopyUi.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace platform
{

namespace
{

// Asks whether a copy may replace an existing file, and shows a copy's progress in a dialog built
// only once the copy has run a while. beginProgress resets the counters and starts the clocks.
// step and progress then record how far the copy is and call update, which builds, fills and shows
// the window, lets Qt handle waiting events, and leaves a press of キャンセル in m_cancelled for their
// return value. During the copy the window therefore lives only through these calls. askReplace
// hides it around its question, and endProgress destroys it.
constexpr int kLongestUnbroken = 30;
constexpr QChar kWordJoiner(0x2060);

} // namespace

QtCopyUi::QtCopyUi() = default;
QtCopyUi::~QtCopyUi() = default;

QString QtCopyUi::replaceQuestion(const QString& name, const QString& folderName,
                                  const QString& what)
{
    // Japanese may break between any two characters; a child reads words, which the blanks
    // part. A word joiner between the characters of each word leaves only the blanks to break at.
    const QStringList lines = {
        QStringLiteral("%1 には もう「%2」が あります。").arg(folderName, name),
        QStringLiteral("%1で おきかえますか？").arg(what)};
    QStringList out;
    for (const QString& line : lines) {
        QStringList words;
        // Blanks at the ends of a name or in a row inside it are dropped here, so the question
        // shows one blank between words.
        for (const QString& word : line.split(u' ', Qt::SkipEmptyParts)) {
            // A very long name may still break, rather than widen the box past the screen.
            if (word.size() > kLongestUnbroken) {
                // The text is shown as rich text, so a name holding "<" or "&" must be escaped to
                // appear as it is. The limit counts what touches the name too: もう「 and 」が add 5,
                // so a name of 25 units stays whole and one of 26 may break.
                words << word.toHtmlEscaped();
                continue;
            }
            QString joined;
            for (qsizetype i = 0; i < word.size(); ++i) {
                // A character outside the basic plane is two QChars; a joiner between them would
                // split it into two broken halves.
                if (i > 0 && !word[i].isLowSurrogate())
                    joined += kWordJoiner;
                joined += word[i];
            }
            words << joined.toHtmlEscaped();
        }
        out << words.join(u' ');
    }
    // Rich text, as a wrapped plain label loses its own line breaks.
    return QStringLiteral("<p>%1</p>").arg(out.join(QStringLiteral("<br>")));
}

bool QtCopyUi::askReplaceOne(QWidget* owner, const QString& name, const QString& folderName,
                             const QString& what)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QString(),
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::RichText);
    box.setText(replaceQuestion(name, folderName, what));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("おきかえる"));
    box.button(QMessageBox::No)->setText(QStringLiteral("おきかえない"));
    box.setDefaultButton(QMessageBox::No);
    // Escape and the close box count as No, so only a press of おきかえる returns true.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

ReplaceAnswer QtCopyUi::askReplace(QWidget* owner, const QString& name, const QString& folderName)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QString(), QMessageBox::NoButton,
                    owner);
    box.setTextFormat(Qt::RichText);
    box.setText(replaceQuestion(name, folderName));
    QPushButton* replace = box.addButton(QStringLiteral("おきかえる"), QMessageBox::YesRole);
    QPushButton* all = box.addButton(QStringLiteral("ぜんぶ おきかえる"), QMessageBox::YesRole);
    QPushButton* skip = box.addButton(QStringLiteral("おきかえない"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    // Keeping the old file is the answer that loses nothing.
    box.setDefaultButton(skip);
    // Escape and the close box end the whole copy, unlike おきかえない, which passes over one file.
    box.setEscapeButton(cancel);
    holdProgress();
    box.exec();
    releaseProgress();
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == replace)
        return ReplaceAnswer::Replace;
    if (clicked == all)
        return ReplaceAnswer::ReplaceAll;
    if (clicked == skip)
        return ReplaceAnswer::Skip;
    return ReplaceAnswer::Cancel;
}

void QtCopyUi::beginProgress(QWidget* owner, int total)
{
    m_window.reset();
    m_owner = owner;
    m_total = total;
    m_done = 0;
    m_fraction = 0;
    m_name.clear();
    m_held = 0;
    m_cancelled = false;
    m_active = true;
    m_shown.start();
    m_painted.start();
}

void QtCopyUi::update()
{
    if (!m_active)
        return;
    // Once cancelled the window is not shown again, even if further calls come before endProgress.
    const bool due = m_held == 0 && !m_cancelled && m_shown.elapsed() >= kShowAfterMs;
    if (!m_window && due) {
        m_window = std::make_unique<QDialog>(m_owner);
        m_window->setWindowTitle(QStringLiteral("コピー"));
        m_window->setWindowModality(m_owner ? Qt::WindowModal : Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(m_window.get());
        m_label = new QLabel(m_window.get());
        m_label->setMinimumWidth(320);
        m_bar = new QProgressBar(m_window.get());
        // Each file is worth 1000 steps: with 4 files, 2 done and the third half copied, the bar
        // stands at 2500 of 4000. At least one file is assumed because a range of 0 to 0 would
        // turn the bar into a busy indicator.
        m_bar->setRange(0, std::max(1, m_total) * 1000);
        auto* buttons = new QDialogButtonBox(m_window.get());
        QPushButton* cancel =
            buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
        layout->addWidget(m_label);
        layout->addWidget(m_bar);
        layout->addWidget(buttons);
        QObject::connect(cancel, &QPushButton::clicked, m_window.get(), &QDialog::reject);
        // The close box and Escape cancel as the button does.
        QObject::connect(m_window.get(), &QDialog::rejected, m_window.get(),
                         [this] { m_cancelled = true; });
    }
    if (m_window) {
        m_label->setText(QStringLiteral("コピーしています…\n%1").arg(m_name));
        m_bar->setValue(std::min(m_total, m_done) * 1000 + m_fraction);
        if (due && !m_window->isVisible())
            m_window->show();
    }
    // Enough for the window to repaint and hear its button, without costing the copy.
    if (m_painted.isValid() && m_painted.elapsed() < 20)
        return;
    m_painted.restart();
    // The visible window is modal and keeps clicks off the form behind it. Without it nothing
    // does, so input stays queued rather than starting something in the middle of the copy.
    if (m_window && m_window->isVisible())
        QCoreApplication::processEvents();
    else
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool QtCopyUi::step(int done, const QString& name)
{
    m_done = done;
    m_fraction = 0;
    m_name = name;
    m_painted.invalidate(); // each new file is shown at once
    update();
    return !m_cancelled;
}

bool QtCopyUi::progress(qint64 done, qint64 total)
{
    // Capped at 999 so that the bar reaches the next file's mark only through step; 300 of 400
    // bytes give 750. An empty file gives 0 instead of a division by zero.
    m_fraction = total > 0 ? int(std::min<qint64>(999, done * 1000 / total)) : 0;
    update();
    return !m_cancelled;
}

void QtCopyUi::holdProgress()
{
    // Holds are counted, so they may nest: the window can return only after the last release.
    ++m_held;
    if (m_window)
        m_window->hide();
}

void QtCopyUi::releaseProgress()
{
    // A release without a hold must not take the count below zero, or update would never find it 0
    // again.
    if (m_held > 0)
        --m_held;
    // The wait before the window shows counts from the answer.
    m_shown.restart();
}

void QtCopyUi::endProgress()
{
    // The label and the bar are children of the dialog and go with it, so their pointers are
    // cleared too.
    m_window.reset();
    m_label = nullptr;
    m_bar = nullptr;
    m_active = false;
}

} // namespace platform
