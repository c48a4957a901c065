#pragma once

#include "converter/PageReader.h"
#include "converter/PageSaver.h"
#include "platform/Services.h"

#include <QHash>

#include <QStringList>
#include <QWidget>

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

    // Rewrites one listed file of KIJUNDIR when its declaration does not name UTF-8. Read and
    // write errors pass to the caller.
    void LOOKSHIFTJIS(const QString& HTML);
    // Replaces file F by the text S, already in its saved form (EF BB BF, UTF-8, CR LF after
    // every line, as CharsetRewrite gives it). The page takes its new bytes when the batch
    // ends, all pages of the batch together.
    void SAVE8(const QString& F, const QByteArray& S);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readFileList();
    void selectAllFiles();
    void commitBatch();
    void reportLeftAlone();

    platform::Services& m_services;
    PageSaver m_saver;
    PageReader::Stamp m_readStamp;      // of the page LOOKSHIFTJIS read last
    QHash<QString, QString> m_logLines; // the log line of each page staged in this batch
    QStringList m_leftAlone; // files of the batch that keep their bytes: no single reading
    QStringList m_changing;  // files of the batch that another program was writing
};

} // namespace recodio
