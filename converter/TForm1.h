// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/ConversionBatch.h"
#include "platform/Services.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;
class QFrame;
class QListWidget;
class QTimer;
class QToolButton;

namespace recodio
{

class DirectoryListBox;

// Recodio's one window: a drive and a folder are chosen on the left, the folder's HTML files
// are listed on the right with all of them selected, and the button rewrites the selected
// ones as UTF-8, logging each rewritten file.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // startFolder: the folder the three file controls start in (the process's current folder).
    TForm1(platform::Services& services, const QString& startFolder, QWidget* parent = nullptr);

    // Controls, under the names the handlers use, with what the user sees.
    QComboBox* DriveComboBox1 = nullptr;           // the drives
    DirectoryListBox* DirectoryListBox1 = nullptr; // the folders of the drive
    QListWidget* FileListBox1 = nullptr;           // the folder's HTML files, the ones to convert
    QFrame* Panel1 = nullptr;                      // holds the button
    QToolButton* SpeedButton1 = nullptr;           // Shift_JIS → UTF-8
    QFrame* Panel2 = nullptr;                      // holds the log
    QListWidget* ListBox9 = nullptr;               // the log: UTF-8に変換したファイル
    QTimer* Timer1 = nullptr; // gives the button its caption back 2 s after a batch

    // The folder whose files are listed and converted.
    QString KIJUNDIR;

    void FormShow();
    void DriveComboBox1Change();
    void DirectoryListBox1Change();
    void FileListBox1Change();
    void FileListBox1DblClick();
    void SpeedButton1Click();
    void SpeedButton1MouseEnter();
    void Timer1Timer();

    // The log line of one page of the batch: a line for each page it converted.
    void LOOKSHIFTJIS(const PageVerdict& verdict);

    // Called before each page of a batch is looked at (for tests).
    void setBeforePage(std::function<void(const BatchPage&)> hook)
    {
        m_beforePage = std::move(hook);
    }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readFileList();
    void selectAllFiles();
    void reportBatch(const ConversionBatch::Result& result);

    platform::Services& m_services;
    std::function<void(const BatchPage&)> m_beforePage;
};

} // namespace recodio
