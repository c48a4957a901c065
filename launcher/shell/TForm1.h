#pragma once

#include "launcher/imaging/CaptureCountdown.h"
#include "launcher/imaging/PreviewCache.h"
#include "launcher/shell/FolderRoles.h"
#include "launcher/shell/TextBuffer.h"
#include "launcher/works/MemoState.h"
#include "launcher/works/WorksFolderReader.h"

#include <QDate>
#include <QWidget>
#include <functional>
#include <memory>

class QCalendarWidget;
class QFrame;
class QPlainTextEdit;
class QToolButton;

namespace platform
{
struct Services;
class DialogHook;
class StretchImage;
class VclListBox;
} // namespace platform

namespace gallerio
{

class TForm2;
class TForm14;

// Gallerio's main window. Handlers keep the names of the controls and events they serve and
// delegate to the widget-free types of the shell, works and imaging folders.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    explicit TForm1(platform::Services& services, QWidget* parent = nullptr);
    ~TForm1() override;

    // Program start creates the capture and notice windows after this one and hands them over.
    void setWindows(TForm14* form14, TForm2* form2);

    // Controls, under their designer names.
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Panel3 = nullptr;
    QFrame* Panel4 = nullptr;
    QFrame* Panel5 = nullptr;
    QFrame* Panel6 = nullptr;
    QFrame* Panel7 = nullptr;
    QFrame* Panel8 = nullptr;
    QFrame* Panel9 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton5 = nullptr;
    QToolButton* SpeedButton6 = nullptr;
    QToolButton* SpeedButton7 = nullptr;
    QToolButton* SpeedButton8 = nullptr;
    QToolButton* SpeedButton10 = nullptr;
    QToolButton* SpeedButton11 = nullptr;
    platform::VclListBox* ListBox1 = nullptr;
    platform::StretchImage* Image4 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QCalendarWidget* MonthCalendar1 = nullptr;
    CaptureCountdown Timer1;
    WorksFolderReader FileListBox2;

    int ListBox1Tag = 0; // 1 shared works folder shown, 2 personal

    // Process-wide state of the main unit.
    FolderRoles vars;
    MemoState memo; // Memo2.Tag, MNOW, DNOW, BKF, BKTEXT
    bool RFLG = false;
    TextBuffer Memo1;

    // The file dialog of the folder command; replaceable in tests. Returns the chosen full paths.
    using OpenDialogRunner = std::function<QStringList(QWidget* parent, const QString& folder)>;
    OpenDialogRunner OpenPictureDialog1;
    bool startupFinished() const { return m_startupFinished; }
    PreviewCache& previews() { return m_previews; }

    // Text helpers and the notice.
    QString BLOAD(const QString& F) { return Memo1.BLOAD(F); }
    void BSAVE(const QString& F, const QString& S) { Memo1.BSAVE(F, S); }
    void MATE(const QString& L1, const QString& L2);

    // The memo pane's text, with line breaks as the pane keeps them.
    QString paneText() const;
    void setPaneText(const QString& text);

    // The date text of a day: its short date with "/" made "_".
    QString dateText(const QDate& date) const;

    // Methods of the main unit.
    void FDCHECK(const QString& FD);
    void TSAVE();
    void GAZOCHK(const QString& SF);
    void MakeShape(const QString& folder);
    QImage CaptureRect(const QRect& r);

    // Handlers.
    void FormShow();
    void FormClose();
    void GetMsgProc(QWidget* dialog);
    void FileListBox2Change();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void ListBox1Click();
    void ListBox1MouseDown(Qt::MouseButton button, Qt::MouseButtons held);
    void MonthCalendar1Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void FileListBox2DblClick();
    void ListBox1KeyDown(int key);
    void FileListBox2MouseUp();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void SpeedButton8Click();
    void Timer1Timer();
    void SpeedButton10Click();
    void SpeedButton11Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void buildControls();
    void layOutBar();
    void runStartupSteps();
    void refreshPictureLibraries();
    void switchMenuLanguage(const QString& word, QToolButton* shown, QToolButton* hidden);
    void showFolder(bool personal);
    void connectHandlers();
    void proposeCaptureName(const QString& item);
    QString workPath(const QString& item) const;
    // Detecting reader into the pane; on a read failure the pane is emptied and locked, so that
    // no other memo's text can be saved under this path, and the error goes on to the caller.
    void loadMemoDetecting(const QString& F);
    void clearPane();
    void lockPane(bool locked);

    platform::Services& m_services;
    PreviewCache m_previews;
    std::unique_ptr<platform::DialogHook> MsgHook;
    TForm14* m_form14 = nullptr;
    TForm2* m_form2 = nullptr;
    bool m_shown = false;
    bool m_startupFinished = false;
};

} // namespace gallerio
