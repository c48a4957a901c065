// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/imaging/CaptureCountdown.h"
#include "launcher/imaging/PictureLibrary.h"
#include "launcher/imaging/PreviewCache.h"
#include "launcher/shell/FolderRoles.h"
#include "launcher/shell/MemoAutosave.h"
#include "launcher/shell/TextBuffer.h"
#include "launcher/works/DiaryDays.h"
#include "launcher/works/FolderWatch.h"
#include "launcher/works/SharedFolderPoll.h"
#include "launcher/works/StartGate.h"
#include "launcher/works/WorksContext.h"

#include <QDate>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractScrollArea;
class QCalendarWidget;
class QFrame;
class QLabel;
class QLineEdit;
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
class TileSource;
class WorksGrid;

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

    // Controls, under their designer names, with the caption (or hint) the pupil sees.
    QFrame* Panel1 = nullptr; // the bar of buttons
    QFrame* Panel2 = nullptr; // left of the column: holds Panel3
    QFrame* Panel3 = nullptr; // behind the works list
    QFrame* Panel4 = nullptr; // under the memo: holds the calendar
    QFrame* Panel5 = nullptr; // the right column: picture, memo, calendar
    QFrame* Panel6 = nullptr; // behind the memo
    QFrame* Panel7 = nullptr; // behind the picture
    QFrame* Panel8 = nullptr; // behind みんなの作品, cream while that folder is shown
    QFrame* Panel9 = nullptr; // behind わたしの作品, cream while that folder is shown
    QToolButton* SpeedButton1 = nullptr;  // ひらく
    QToolButton* SpeedButton2 = nullptr;  // 新しくつくる
    QToolButton* SpeedButton3 = nullptr;  // みんなへコピー (in the personal folder)
    QToolButton* SpeedButton4 = nullptr;  // わたしへコピー (in the shared folder)
    QToolButton* SpeedButton5 = nullptr;  // フォルダ
    QToolButton* SpeedButton6 = nullptr;  // みんなの作品
    QToolButton* SpeedButton7 = nullptr;  // わたしの作品
    QToolButton* SpeedButton8 = nullptr;  // 画面保存
    QToolButton* SpeedButton10 = nullptr; // hint 漢字メニュー: the menus are in kanji
    QToolButton* SpeedButton11 = nullptr; // hint ひらがなメニュー: the menus are in hiragana
    platform::VclListBox* ListBox1 = nullptr;  // the works list
    platform::StretchImage* Image4 = nullptr;  // the selected work's picture
    QPlainTextEdit* Memo2 = nullptr;           // the memo pane (hint メモ)
    QCalendarWidget* MonthCalendar1 = nullptr; // the calendar of date memos
    CaptureCountdown Timer1;                   // the five seconds before 画面保存 captures

    // Process-wide state of the main unit; the works library's state (KIJUNDIRNOW, ListBox1.Tag,
    // the selection, the memo state, RFLG, the pane lock) lives in works().
    FolderRoles vars;
    TextBuffer Memo1;
    WorksContext& works() { return m_works; }

    // The file dialog of the folder command; replaceable in tests. Returns the chosen full paths.
    using OpenDialogRunner = std::function<QStringList(QWidget* parent, const QString& folder)>;
    OpenDialogRunner OpenPictureDialog1;
    // The side bar of the folder dialog and of the picture save dialog: the works folders and
    // the desktop.
    QStringList sideBarPlaces() const;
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
    // The pane saved while the pupil stays on its memo: after a pause in typing and when the
    // session ends (MemoAutosave).
    void savePaneInPlace();
    MemoAutosave& autosave() { return m_autosave; }
    void GAZOCHK(const QString& SF);
    void MakeShape(const QString& folder);
    QImage CaptureRect(const QRect& r);

    // Handlers.
    void FormShow();
    void sweepLeftovers();
    void FormClose();
    void FormActivate();
    void GetMsgProc(QWidget* dialog);
    void FileListBox2Change();
    void SpeedButton6Click();
    void SpeedButton7Click();
    void ListBox1Click();
    // A press in either view, in the list box's order: a left press on another work (hit, the
    // row under the pointer) chooses it at once and its release reports the change; a right or
    // middle press acts on the selected work.
    void ListBox1MouseDown(int hit, Qt::MouseButton button, Qt::MouseButtons held);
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

    // Finding a work by its name or memo (TForm1_Search.cpp): Ctrl+F or the magnifier opens the
    // line above the works list; Down or Enter there selects the first result; Escape (in the
    // line, the list, or the memo while it holds no edit) or the magnifier closes it and brings
    // the whole list back. The filter, the rows and the selection are the works state's.
    QLineEdit* SearchEdit = nullptr;
    QToolButton* SearchButton = nullptr;
    // Says "みつかりません" in the list when the search finds nothing.
    QLabel* NotFoundLabel = nullptr;
    void openSearch();
    void closeSearch();
    void toggleSearch();
    bool searchOpen() const;

    // Days of the month shown that have a date memo or picture (TForm1_Calendar.cpp).
    void updateDiaryMarks();
    const DiaryDays& diaryDays() const { return m_diary; }

    // The folder shown read again after others changed it, keeping the selection, the memo
    // being edited and the scroll position (TForm1_Watch.cpp).
    void refreshWorks();
    // What another PC changed in the folder shown: its works, and the memo shown unless the
    // pupil is editing it.
    void followOtherPcs();
    SharedFolderPoll& sharedFolderPoll() { return m_poll; }
    FolderWatch& folderWatch() { return m_watch; }

    // Every start of a program and opening of a file; while a start is under way the cursor is
    // busy and StartingNotice says so.
    StartGate& starts() { return m_starts; }
    QLabel* StartingNotice = nullptr;

    // The hint shown in the picture's place for a work without a picture (TForm1_Preview.cpp).
    QLabel* NoPictureHint = nullptr;

    // The works as a list or as pictures (TForm1_Views.cpp): the button beside the magnifier,
    // Ctrl+1 for the list and Ctrl+2 for the pictures; the choice is kept for the user. The
    // grid is built when first shown and draws the works state's rows and selection.
    QToolButton* ViewButton = nullptr;
    WorksGrid* Grid = nullptr;
    void showPictures(bool pictures);
    // The pupil's choice (the button, Ctrl+1, Ctrl+2): shown and kept for the next start.
    void choosePictures(bool pictures);
    bool picturesShown() const;
    // The view of the works the pupil sees: ListBox1 or Grid.
    QWidget* worksView() const;
    // Where the grid gets its tiles; without one it draws placeholders.
    void setTileSource(TileSource* tiles);
    // A picture was saved at path (a capture): the tile of its work is read again.
    void pictureSaved(const QString& path);

    void setVisible(bool visible) override;
    // Another start of Gallerio on this desk: the window (or the question it has open) comes
    // to the front, unminimised, and takes the keyboard.
    void comeForward();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void buildControls();
    void buildCalendar();
    void buildKeyboard();
    void buildSearchLine();
    void layOutBar();
    void fitToScreen();
    void runStartupSteps();
    void refreshPictureLibraries();
    void switchMenuLanguage(const QString& word, QToolButton* shown, QToolButton* hidden);
    void showFolder(bool personal);
    void connectHandlers();
    void connectWorks();
    void showFolderMarks(bool personal);
    void openWork(const QString& F);
    // Starts or opens what the request names, or tells the pupil what is missing.
    void startOrSay(const platform::StartRequest& request);
    void buildStartingNotice();
    void showStarting(bool busy);
    void buildSearch();
    void buildCalendarMarks();
    void connectCalendar();
    // The calendar shows the day the works state set, without taking it as a click.
    void showCalendarDay(const QDate& day);
    void buildNoPictureHint();
    // From the search line to its results: the first one selected unless a work already is.
    void enterSearchResults();
    void showNotFound();
    // The memo file path was written or deleted: the marks and the search follow.
    void memoWritten(const QString& path);
    // The folder shown changed (start-up, a folder button): the new folder is watched and
    // marked.
    void followFolder();
    void followShown(); // looks at a shared folder only while the window is shown
    void showNoPictureHint(bool noPicture);
    void buildViews();
    void buildGrid();
    void showViewButton();
    // The view the user chose last time, at start-up.
    void showChosenView();
    // The pupil's choices in either view, by row of the works state.
    void selectWork(int row);
    void prefetchNeighbours();
    // The release in either view: the change a press made is reported, then FileListBox2MouseUp.
    void viewReleased();
    // A view's mouse reported to ListBox1MouseDown and viewReleased, with the row under the
    // pointer by rowAt.
    void connectPointer(QAbstractScrollArea* view, const std::function<int(const QPoint&)>& rowAt);
    // The picture and the capture's name follow what the pane shows.
    void showSubject(const QString& memoPath, MemoKind kind);
    // Both views keep their place when their rows are rebuilt for the same folder: the selected
    // work where it stood when it was in view, else the work at the top.
    void notePlace();
    void keepPlace();

    platform::Services& m_services;
    WorksContext m_works;
    MemoAutosave m_autosave{[this] { savePaneInPlace(); }};
    PreviewCache m_previews;
    PictureLibrary m_sheets; // builds the picture libraries' sheets, one after the other
    std::unique_ptr<platform::DialogHook> MsgHook;
    TForm14* m_form14 = nullptr;
    TForm2* m_form2 = nullptr;
    bool m_shown = false;
    QMargins m_frameSeen; // the window manager's frame when the window was last fitted
    bool m_fittingDialog = false;
    bool m_startupFinished = false;
    bool m_prefetchHeld = false;
    // During the start-up steps only the last subject of the pane gets its picture: the date
    // memo's comes first and is gone before the first paint.
    bool m_subjectHeld = false;
    std::optional<QString> m_heldSubject;
    bool m_pressChose = false; // the press chose another work: its release reports it
    struct Place {
        QString rowsOf; // the folder and the search the rows were built for
        QString work;   // the work kept in place, empty: none
        int offset = 0;
        int scroll = 0;
    } m_place;
    DiaryDays m_diary;
    bool m_settingDay = false; // the calendar's day set by the works state, not by the pupil
    QDate m_calendarDay;       // the day the works state last set, for a calendar built later
    QDate m_dayTaken;          // the day whose change was taken as the click that follows
    QWidget* m_calendarDays = nullptr; // the calendar's days, where its clicks begin
    FolderWatch m_watch;
    // Another PC's changes to a folder on a file server, which no watch reports.
    SharedFolderPoll m_poll;
    TileSource* m_tiles = nullptr;
    QObject* m_searchKeys = nullptr; // the search's keys in the line, the views and the memo
    StartGate m_starts;
};

} // namespace gallerio
