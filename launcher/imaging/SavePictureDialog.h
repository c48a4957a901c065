// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;
class QWidget;

namespace platform
{
class Dialogs;
class FileSystem;
} // namespace platform

namespace gallerio
{

// The picture save dialog's settings, kept between captures. Execute shows Qt's own file dialog
// (not the desktop's, so that it can be centred and carry a picture preview pane).
class SavePictureDialog
{
public:
    QString FileName;
    QString InitialDir;
    QString DefaultExt = QStringLiteral("jpeg");
    QString Filter = QStringLiteral("全て(*.*)|*.*|BMP|*.bmp|JPEG|*.jpg;*.jpeg");
    int FilterIndex = 1; // 1-based, as the filter's entries are counted
    bool OverwritePrompt = true;
    // The picture being saved, shown in the dialog's preview pane; dropped when the dialog closes.
    QImage Picture;
    // The places of the side bar, as the folder dialog has them.
    std::function<QStringList()> SideBar;
    // Where the dialog says why a name cannot be saved.
    platform::Dialogs* Messages = nullptr;
    // Where the dialog looks whether the chosen name is taken (letter case as Windows sees it).
    const platform::FileSystem* Files = nullptr;

    // What a picture saved here would replace an old file with, in the replace question.
    static inline const QString kReplacedWith = QStringLiteral("きりとった え");

    // What the pupil is told about a name that has no picture type that can be saved, while
    // the dialog stays open; empty for a name that can be saved.
    static QString unsavableName(const QString& path);

    // Shows the dialog with FileName proposed; on acceptance FileName holds the chosen path
    // (with DefaultExt appended when none was typed) and true is returned.
    bool Execute(QWidget* parent);

    // Replaces the real dialog, for tests: gets the settings (FileName proposed) and returns the
    // chosen path, or an empty text for a cancelled dialog.
    using Runner = std::function<QString(const SavePictureDialog& settings, QWidget* parent)>;
    void setRunner(Runner runner) { m_runner = std::move(runner); }

    // The real dialog, configured from the settings but not shown; the caller owns it.
    QFileDialog* createFileDialog(QWidget* parent) const;

private:
    QString runFileDialog(QWidget* parent) const;
    Runner m_runner;
};

} // namespace gallerio
