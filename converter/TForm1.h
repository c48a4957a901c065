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

    // Controls, under the names the handlers use.
    QComboBox* DriveComboBox1 = nullptr;
    DirectoryListBox* DirectoryListBox1 = nullptr;
    QListWidget* FileListBox1 = nullptr;
    QFrame* Panel1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QFrame* Panel2 = nullptr;
    QListWidget* ListBox9 = nullptr;
    QTimer* Timer1 = nullptr;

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
