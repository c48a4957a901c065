// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/TForm1.h"

#include "launcher/imaging/PictureLibrary.h"
#include "launcher/imaging/PreviewLoader.h"
#include "launcher/imaging/ScreenCapture.h"
#include "launcher/imaging/TForm14.h"
#include "launcher/shell/ButtonPictures.h"
#include "launcher/shell/Centring.h"
#include "launcher/shell/MenuLanguage.h"
#include "launcher/shell/OpenPictureDialog.h"
#include "launcher/shell/TForm2.h"
#include "launcher/works/CopyCommand.h"
#include "launcher/works/StartRequests.h"
#include "platform/FileError.h"
#include "platform/RealShell.h"
#include "platform/Services.h"
#include "platform/widgets/DialogHook.h"
#include "platform/widgets/FocusRing.h"
#include "platform/widgets/RowPointer.h"
#include "platform/widgets/StretchImage.h"
#include "platform/widgets/ToolBarKeys.h"
#include "platform/widgets/VclListBox.h"
#include "portable/VclColors.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace gallerio
{

namespace vcl = portable::vcl;

namespace
{

const QString kSep = QString(QDir::separator());

// The form's design: its size, and the heights of the picture and the calendar below the bar.
constexpr QSize kDesignSize(817, 606);
constexpr int kPictureHeight = 291;
constexpr int kCalendarHeight = 145;
// The memo pane keeps two lines of its text before the picture gives up any height.
constexpr int kMemoLeast = 56;

QMargins frameMarginsOf(const QWidget& window)
{
    const QRect g = window.geometry();
    const QRect f = window.frameGeometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

QFont vclFont(const QString& family, int pixelHeight, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QFrame* panel(QWidget* parent, const QColor& colour)
{
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::NoFrame);
    if (colour.isValid()) {
        frame->setAutoFillBackground(true);
        QPalette pal = frame->palette();
        pal.setColor(QPalette::Window, colour);
        frame->setPalette(pal);
    }
    return frame;
}

// Docks child to fill parent (align client), or to its top when alignTop.
void fill(QWidget* parent, QWidget* child, bool alignTop = false)
{
    auto* layout = new QVBoxLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child, 0, alignTop ? Qt::AlignTop : Qt::Alignment());
}

void setColour(QWidget* widget, const QColor& colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
}

QToolButton* speedButton(QWidget* parent, QRect geometry, const QString& caption,
                         const QString& hint, ButtonPicture picture, bool handCursor,
                         bool barFont = true)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    // The language buttons have no caption; the copy buttons get theirs at start-up.
    button->setToolButtonStyle(geometry.width() < 50 ? Qt::ToolButtonIconOnly
                                                     : Qt::ToolButtonTextUnderIcon);
    button->setIcon(drawnIcon([picture] { return buttonPicture(picture); }));
    button->setIconSize(QSize(32, 32));
    button->setText(caption);
    button->setToolTip(hint);
    button->setGeometry(geometry);
    // The bar's keys decide which button Tab enters (platform::ToolBarKeys).
    button->setFocusPolicy(Qt::NoFocus);
    platform::FocusRing::attach(button);
    if (handCursor)
        button->setCursor(Qt::PointingHandCursor);
    if (barFont) {
        button->setFont(vclFont(QStringLiteral("ＭＳ Ｐゴシック"), 13, true));
        QPalette pal = button->palette();
        pal.setColor(QPalette::ButtonText, vcl::clBlack);
        button->setPalette(pal);
    }
    return button;
}

// Drops the pupil's clicks, keys and close requests aimed at one window while it is held: the
// main window is on screen during the start-up steps, which let the message loop run, but its
// folders, list and memo are not set yet. Other windows (a message of a failed step) take input as
// ever.
class InputHold : public QObject
{
public:
    explicit InputHold(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    ~InputHold() override { qApp->removeEventFilter(this); }
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return windowOf(watched) == m_window;
        case QEvent::Close:
            // Closed half-way, the program would end its steps with no window and never quit.
            if (watched != m_window)
                return false;
            event->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    static QWidget* windowOf(QObject* object)
    {
        for (; object; object = object->parent()) {
            if (object->isWidgetType())
                return static_cast<QWidget*>(object)->window();
        }
        return nullptr;
    }

    QWidget* m_window;
};

// Holds a window's paints while it lives, and paints the window once at its end. A dialog
// shown meanwhile (a step's message) lets the window paint again, so that it is not left
// blank behind it.
class PaintHold
{
public:
    explicit PaintHold(QWidget* window) : m_window(window) { m_window->setUpdatesEnabled(false); }
    ~PaintHold()
    {
        m_window->setUpdatesEnabled(true);
        m_window->repaint();
    }
    PaintHold(const PaintHold&) = delete;
    PaintHold& operator=(const PaintHold&) = delete;

private:
    QWidget* m_window;
};

} // namespace

TForm1::TForm1(platform::Services& services, QWidget* parent)
    : QWidget(parent), Memo1(services.files), m_services(services),
      m_works(services.files, services.clock, vars), m_previews(services.files),
      m_sheets(services.files),
      m_diary(services.files, [this](const QDate& d) { return dateText(d); }),
      m_poll(services.files, [this] { return m_works.memo().BKF; }), m_starts(services.shell)
{
    setFont(vclFont(QStringLiteral("Tahoma"), 11));
    setAutoFillBackground(true);
    setColour(this, vcl::clNavy);
    resize(kDesignSize);
    move(0, 0);
    fitToScreen();
    OpenPictureDialog1 = [this](QWidget* owner, const QString& folder) {
        return runOpenPictureDialog(owner, folder, sideBarPlaces());
    };
    buildControls();
    FormCreate();
}

TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::setWindows(TForm14* form14, TForm2* form2)
{
    m_form14 = form14;
    m_form2 = form2;
    if (m_form14)
        m_form14->SavePictureDialog1.SideBar = [this] { return sideBarPlaces(); };
}

QStringList TForm1::sideBarPlaces() const
{
    return {vars.KIJUNDIR2, vars.KIJUNDIR3, vars.DTOP};
}

void TForm1::buildControls()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = panel(this, vcl::cl3DLight);
    Panel1->setFixedHeight(72);
    outer->addWidget(Panel1);

    Panel8 = panel(Panel1, vcl::cl3DLight);
    Panel8->setGeometry(0, 0, 104, 72);
    SpeedButton6 =
        speedButton(Panel8, {4, 5, 97, 60}, QStringLiteral("みんなの作品"),
                    QStringLiteral("【みんなのLOGO】の作品"), ButtonPicture::SharedWorks, false);
    SpeedButton4 = speedButton(Panel1, {107, 6, 97, 60}, QString(), QString(),
                               ButtonPicture::CopyWorks, false);
    SpeedButton3 = speedButton(Panel1, {107, 7, 97, 60}, QString(), QString(),
                               ButtonPicture::CopyWorks, false);
    Panel9 = panel(Panel1, vcl::cl3DLight);
    Panel9->setGeometry(208, 0, 104, 72);
    SpeedButton7 =
        speedButton(Panel9, {5, 6, 97, 60}, QStringLiteral("わたしの作品"),
                    QStringLiteral("【わたしのLOGO】の作品"), ButtonPicture::MyWorks, false);
    SpeedButton1 = speedButton(Panel1, {333, 6, 90, 60}, QStringLiteral("ひらく"),
                               QStringLiteral("えらんだ作品を開く"), ButtonPicture::Open, true);
    SpeedButton2 = speedButton(Panel1, {431, 6, 90, 60}, QStringLiteral("新しくつくる"),
                               QStringLiteral("マイクロワールドEXで作品をつくる"),
                               ButtonPicture::NewWork, false);
    SpeedButton5 = speedButton(Panel1, {529, 6, 90, 60}, QStringLiteral("フォルダ"), QString(),
                               ButtonPicture::Folder, true);
    SpeedButton10 = speedButton(Panel1, {625, 0, 47, 67}, QString(), QStringLiteral("漢字メニュー"),
                                ButtonPicture::KanjiMenu, true);
    SpeedButton11 =
        speedButton(Panel1, {625, 0, 47, 67}, QString(), QStringLiteral("ひらがなメニュー"),
                    ButtonPicture::HiraganaMenu, true);
    SpeedButton8 = speedButton(Panel1, {0, 0, 57, 72}, QStringLiteral("画面保存"),
                               QStringLiteral("５秒後に画面を切り取り保存"),
                               ButtonPicture::ScreenSave, false, false);
    Panel1->installEventFilter(this);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    outer->addLayout(body, 1);

    Panel2 = panel(this, QColor());
    body->addWidget(Panel2, 1);
    Panel3 = panel(Panel2, vcl::clSilver);
    fill(Panel2, Panel3);
    ListBox1 = new platform::VclListBox(Panel3);
    ListBox1->setFont(vclFont(QStringLiteral("ＭＳ Ｐゴシック"), 21));
    ListBox1->setToolTip(QStringLiteral("ダブルクリックでひらく"));
    ListBox1->setStyleSheet(QStringLiteral("QListView { background: white; }"
                                           " QListView::item { height: 21px; }"));
    ListBox1->setModel(&m_works.model());
    ListBox1->setKeyRole(WorksModel::ItemRole);
    ListBox1->setSelectionModel(&m_works.selection());
    fill(Panel3, ListBox1);

    Panel5 = new QFrame(this);
    Panel5->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel5->setLineWidth(1);
    Panel5->setFixedWidth(400);
    body->addWidget(Panel5);
    auto* column = new QVBoxLayout(Panel5);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    Panel7 = panel(Panel5, vcl::clMenu);
    Panel7->setFixedHeight(kPictureHeight);
    column->addWidget(Panel7);
    Image4 = new platform::StretchImage(Panel7);
    fill(Panel7, Image4);

    Panel6 = panel(Panel5, vcl::clTeal);
    column->addWidget(Panel6, 1);
    Memo2 = new QPlainTextEdit(Panel6);
    Memo2->setFont(vclFont(QStringLiteral("ＭＳ Ｐ明朝"), 19));
    Memo2->setToolTip(QStringLiteral("メモ"));
    Memo2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The memo takes no tabs: Tab and Shift+Tab move on, as between the window's other controls.
    Memo2->setTabChangesFocus(true);
    Memo2->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; }"));
    // Shorter than the design, the window takes its height from the memo (see resizeEvent).
    Memo2->setMinimumHeight(1);
    fill(Panel6, Memo2);

    Panel4 = panel(Panel5, vcl::cl3DLight);
    Panel4->setFixedHeight(kCalendarHeight);
    column->addWidget(Panel4);

    buildSearch();
    buildViews();
    buildNoPictureHint();
    buildStartingNotice();
    buildKeyboard();
    connectHandlers();
}

// Every command within reach of the keyboard, and the keyboard's place plain to see.
void TForm1::buildKeyboard()
{
    // Along the bar as it reads, a place for each pair that swaps.
    using Place = platform::ToolBarKeys::Place;
    new platform::ToolBarKeys({Place{SpeedButton6}, Place{SpeedButton4, SpeedButton3},
                               Place{SpeedButton7}, Place{SpeedButton1}, Place{SpeedButton2},
                               Place{SpeedButton5}, Place{SpeedButton10, SpeedButton11},
                               Place{SearchButton}, Place{ViewButton}, Place{SpeedButton8}},
                              this);
    for (QToolButton* b : {SearchButton, ViewButton})
        platform::FocusRing::attach(b);
    // The language buttons have no caption: they are named by their hints.
    SpeedButton10->setAccessibleName(QStringLiteral("漢字メニュー"));
    SpeedButton11->setAccessibleName(QStringLiteral("ひらがなメニュー"));
    SearchButton->setAccessibleName(QStringLiteral("さくひんを さがす"));
    ListBox1->setAccessibleName(QStringLiteral("作品のリスト"));
    Memo2->setAccessibleName(Memo2->toolTip());
    platform::FocusRing::attach(ListBox1);
    platform::FocusRing::attach(Memo2);
    // The folder buttons by a key of their own: M for みんな, W for わたし.
    const auto key = [this](const QKeySequence& sequence, QToolButton* button) {
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, button, [button] {
            if (button->isVisible() && button->isEnabled())
                button->click();
        });
    };
    key(QKeySequence(Qt::ALT | Qt::Key_M), SpeedButton6);
    key(QKeySequence(Qt::ALT | Qt::Key_W), SpeedButton7);
}

// Built after the start-up steps have painted the window (see setVisible).
void TForm1::buildCalendar()
{
    MonthCalendar1 = new QCalendarWidget(Panel4);
    MonthCalendar1->setCursor(Qt::PointingHandCursor);
    MonthCalendar1->setFont(vclFont(QStringLiteral("ＭＳ Ｐゴシック"), 13));
    MonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    MonthCalendar1->setGridVisible(false);
    MonthCalendar1->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    QTextCharFormat dayFormat;
    dayFormat.setForeground(vcl::clBlack);
    dayFormat.setBackground(vcl::clBlue);
    for (int d = Qt::Monday; d <= Qt::Sunday; ++d)
        MonthCalendar1->setWeekdayTextFormat(static_cast<Qt::DayOfWeek>(d), dayFormat);
    MonthCalendar1->setHeaderTextFormat(dayFormat);
    // The title bar and the other months' days are blue on blue, as the form sets them.
    MonthCalendar1->setStyleSheet(QStringLiteral(
        "QCalendarWidget QWidget#qt_calendar_navigationbar { background-color: rgb(0,0,255); }"
        " QCalendarWidget QToolButton { color: black; background-color: rgb(0,0,255);"
        " font-weight: bold; }"
        " QCalendarWidget QAbstractItemView:enabled { background-color: rgb(0,0,255);"
        " color: black; selection-background-color: white; selection-color: black; }"
        " QCalendarWidget QAbstractItemView:disabled { color: rgb(0,0,255); }"));
    fill(Panel4, MonthCalendar1, true);
    MonthCalendar1->setAccessibleName(QStringLiteral("カレンダー"));
    // Qt's own month buttons show only arrows.
    for (const auto& [name, said] : {std::pair{"qt_calendar_prevmonth", "まえの月"},
                                     std::pair{"qt_calendar_nextmonth", "つぎの月"}}) {
        if (auto* b = MonthCalendar1->findChild<QToolButton*>(QString::fromLatin1(name)))
            b->setAccessibleName(QString::fromUtf8(said));
    }
    platform::FocusRing::attach(MonthCalendar1);
    MonthCalendar1->show();
    buildCalendarMarks();
    connectCalendar();
    if (m_calendarDay.isValid())
        showCalendarDay(m_calendarDay);
    updateDiaryMarks();
}

void TForm1::connectHandlers()
{
    connectWorks();
    connect(ListBox1, &platform::VclListBox::keyChose, this, &TForm1::selectWork);
    connectPointer(ListBox1, [this](const QPoint& p) { return ListBox1->rowAt(p); });
    connect(ListBox1, &platform::VclListBox::keyDown, this, &TForm1::ListBox1KeyDown);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TForm1::SpeedButton5Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TForm1::SpeedButton6Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TForm1::SpeedButton7Click);
    connect(SpeedButton8, &QToolButton::clicked, this, &TForm1::SpeedButton8Click);
    connect(SpeedButton10, &QToolButton::clicked, this, &TForm1::SpeedButton10Click);
    connect(SpeedButton11, &QToolButton::clicked, this, &TForm1::SpeedButton11Click);
    connect(&Timer1, &CaptureCountdown::timeout, this, &TForm1::Timer1Timer);
    connect(&m_watch, &FolderWatch::changed, this, &TForm1::refreshWorks);
    connect(&m_poll, &SharedFolderPoll::changed, this, &TForm1::followOtherPcs);
    // Only the pupil's typing: a memo loaded into the pane leaves the document unmodified.
    connect(Memo2, &QPlainTextEdit::textChanged, this, [this] {
        if (Memo2->document()->isModified())
            m_autosave.typed();
    });
}

// The window shows what the works state says.
void TForm1::connectWorks()
{
    // The started MicroWorlds EX inherits the folder last read as its current one.
    connect(&m_works, &WorksContext::folderRead, this,
            [](const QString& folder) { QDir::setCurrent(folder); });
    // Both views keep their place over a rebuild of their rows, once the selection is set again.
    connect(&m_works.model(), &QAbstractItemModel::modelAboutToBeReset, this, &TForm1::notePlace);
    connect(&m_works, &WorksContext::rowsChanged, this, &TForm1::FileListBox2Change);
    MemoPane& pane = m_works.pane();
    pane.setTextSource([this] { return paneText(); });
    connect(&pane, &MemoPane::textShown, this, &TForm1::setPaneText);
    connect(&pane, &MemoPane::lockChanged, Memo2, &QPlainTextEdit::setReadOnly);
    connect(&pane, &MemoPane::hintChanged, Memo2, &QWidget::setToolTip);
    connect(&pane, &MemoPane::hintChanged, Memo2, &QWidget::setAccessibleName);
    connect(&pane, &MemoPane::subjectChanged, this, &TForm1::showSubject);
    connect(&pane, &MemoPane::saved, this, &TForm1::memoWritten);
    // Said once the move to the next memo is over: a message box in the middle of it would let
    // input in before the state is final.
    connect(
        &m_works, &WorksContext::memoSaveFailed, this,
        [this](const QString& message) {
            m_services.errors.report(platform::FileError(message), this);
        },
        Qt::QueuedConnection);
    connect(&pane, &MemoPane::captureNameProposed, this, [this](const QString& path) {
        if (m_form14)
            m_form14->SavePictureDialog1.FileName = path;
    });
    connect(&m_works, &WorksContext::captionChanged, this, &QWidget::setWindowTitle);
    connect(&m_works, &WorksContext::folderShown, this, &TForm1::showFolderMarks);
    connect(&m_works, &WorksContext::folderShown, this, &TForm1::followFolder);
    // The day the works state sets (start-up, a folder button) is not a change by the pupil.
    connect(&m_works, &WorksContext::calendarDateChanged, this, [this](const QDate& day) {
        m_calendarDay = day;
        if (MonthCalendar1)
            showCalendarDay(day);
    });
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Panel1 && event->type() == QEvent::Resize)
        layOutBar();
    if (NotFoundLabel && watched == NotFoundLabel->parentWidget() &&
        event->type() == QEvent::Resize)
        showNotFound();
    if (watched == m_calendarDays && event->type() == QEvent::MouseButtonPress)
        m_dayTaken = QDate();
    return QWidget::eventFilter(watched, event);
}

// The window never asks for more than the screen has: below its design size the works list
// narrows and the memo pane shortens, the picture only once the memo is down to two lines, and
// the bar and the calendar never. Run again when the frame the window manager adds becomes
// known or the window goes to another screen; a place the pupil gives the window stays.
void TForm1::fitToScreen()
{
    const QScreen* where = screen();
    if (!where)
        return;
    const QRect area = where->availableGeometry();
    const QMargins frame = frameMarginsOf(*this);
    m_frameSeen = frame;
    const QSize least = leastSizeOn(kDesignSize, area, frame);
    setMinimumSize(least);
    const QSize room = leastSizeOn(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), area, frame);
    if (width() > room.width() || height() > room.height())
        resize(size().boundedTo(room));
    if (!area.contains(frameGeometry()))
        move(keptInside(frameGeometry(), area));
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!Panel5)
        return;
    // Height left for the picture and the memo between the bar, the column's edges and the
    // calendar.
    const int room = height() - Panel1->height() - 2 * Panel5->frameWidth() - 2 - kCalendarHeight;
    Panel7->setFixedHeight(std::clamp(room - kMemoLeast, 0, kPictureHeight));
    if (frameMarginsOf(*this) != m_frameSeen)
        fitToScreen();
}

void TForm1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (frameMarginsOf(*this) != m_frameSeen)
        fitToScreen();
}

void TForm1::layOutBar()
{
    // SpeedButton8 is aligned right in the bar.
    SpeedButton8->setGeometry(Panel1->width() - 57, 0, 57, 72);
}

void TForm1::FormCreate()
{
    MsgHook =
        std::make_unique<platform::DialogHook>([this](QWidget* dialog) { GetMsgProc(dialog); });
    MsgHook->install();
}

void TForm1::FormDestroy()
{
    if (MsgHook)
        MsgHook->remove();
}

void TForm1::GetMsgProc(QWidget* dialog)
{
    // A message of a start-up step stands over the window as it is, never over a blank one.
    if (!updatesEnabled())
        setUpdatesEnabled(true);
    if (m_fittingDialog)
        return; // its own resize below; it is placed once that is done
    // A dialog not yet mapped has no frame yet: the window manager will give it one like this
    // window's.
    QMargins frame = frameMarginsOf(*dialog);
    if (frame.isNull() && !dialog->testAttribute(Qt::WA_Mapped))
        frame = frameMarginsOf(*this);
    QSize outer = dialog->size().grownBy(frame);
    // Centred over a window near the screen's edge (or without a window manager to correct it),
    // a wide dialog would stand partly off the screen, its side bar or buttons out of reach.
    const QScreen* where =
        QGuiApplication::screenAt(QRect(centredOver(frameGeometry(), outer), outer).center());
    if (!where)
        where = screen();
    if (!where) {
        dialog->move(centredOver(frameGeometry(), outer));
        return;
    }
    const QRect area = where->availableGeometry();
    // One larger than the screen is made to fit, as far as its least size allows.
    const QSize room = leastSizeOn(dialog->size(), area, frame).expandedTo(dialog->minimumSize());
    if (room != dialog->size()) {
        m_fittingDialog = true;
        dialog->resize(room);
        m_fittingDialog = false;
        outer = dialog->size().grownBy(frame);
    }
    dialog->move(keptInside(QRect(centredOver(frameGeometry(), outer), outer), area));
}

void TForm1::setVisible(bool visible)
{
    const bool first = visible && !m_shown;
    m_shown = m_shown || visible;
    if (first) {
        // Until the start is over, each folder is read once for all who need its names.
        m_services.files.shareListings();
        create();
        connect(windowHandle(), &QWindow::screenChanged, this, &TForm1::fitToScreen);
        fitToScreen();
    }
    QWidget::setVisible(visible);
    followShown();
    // The start-up steps run once the window is mapped, so that it appears at once; show()
    // still returns only when they are done, and the first paint shows what they found.
    if (first) {
        // Given to the window manager once the window is there, as its pictures are drawn.
        setWindowIcon(drawnIcon([] { return buttonPicture(ButtonPicture::AppIcon); }));
        showChosenView();
        const InputHold hold(this);
        // The neighbours of the first work wait for the first paint: decoded beside the steps,
        // they took from the window's own start as much time as they saved the next key.
        m_prefetchHeld = true;
        FormShow();
        // The paint of the steps goes to the screen now, not after the calendar.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // What a killed run left while writing is swept once the content is on the screen: on
        // a file server each folder's listing costs as much as the list itself. A write into a
        // folder not yet swept sweeps it first, so nothing written meanwhile meets a leftover.
        sweepLeftovers();
        m_prefetchHeld = false;
        prefetchNeighbours();
        // Qt's calendar is the costliest control of the window: built once the list and the
        // picture are on the screen, it costs the pupil no wait for them. It shows the day the
        // steps set.
        buildCalendar();
        // A work saved by another while the start read its folder is listed now: the watch and
        // the poll see only what comes after them.
        const QStringList changed = m_services.files.endSharedListings();
        if (m_startupFinished && changed.contains(QDir::cleanPath(m_works.KIJUNDIRNOW())))
            refreshWorks();
    }
}

void TForm1::comeForward()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

void TForm1::FormShow()
{
    // An error that escapes a step is reported and ends the sequence there.
    m_startupFinished = m_services.errors.guard([this] { runStartupSteps(); }, this);
}

void TForm1::runStartupSteps()
{
    platform::FileSystem& files = m_services.files;
    // Where the program, the desktop and the two works folders are; read-only mode when the
    // shared works folder can be neither found nor made; the personal one made when missing.
    vars.findFolders(m_services.environment);
    vars.testReadOnly(files);
    vars.createPersonalFolder(files);
    // The copy buttons: the shared works folder is shown first, so わたしへコピー is the one seen.
    SpeedButton3->setText(QStringLiteral("みんなへコピー"));
    SpeedButton3->setToolTip(QStringLiteral("【わたしのLOGO】から【みんなのLOGO】へコピー"));
    SpeedButton3->setVisible(false);
    SpeedButton4->setText(QStringLiteral("わたしへコピー"));
    SpeedButton4->setToolTip(QStringLiteral("【みんなのLOGO】から【わたしのLOGO】へコピー"));
    SpeedButton4->setVisible(true);
    // Where MicroWorlds EX is installed.
    vars.findMicroWorlds(files);
    // Picture libraries without their index or thumbnail sheet get both rebuilt.
    refreshPictureLibraries();
    // From here to the end the window is painted once, with what the steps found: a paint
    // half-way (the date memo's picture, the list without its selection) would be thrown away
    // and would delay the one the pupil waits for. The calendar comes after that paint.
    const PaintHold hold(this);
    // The picture of the pane's last subject, once the steps are over or one of them failed.
    m_subjectHeld = true;
    const auto showHeld = qScopeGuard([this] {
        m_subjectHeld = false;
        if (const std::optional<QString> subject = std::exchange(m_heldSubject, std::nullopt))
            showSubject(*subject, m_works.memo().tag);
    });
    // The shared works folder shown and listed, the calendar on today with its date memo in the
    // pane, and the marks of the folder shown.
    m_works.startUp();
    // Its first work selected, with its memo and picture.
    if (m_works.selectFirstWork()) {
        worksView()->setFocus();
        ListBox1Click();
    }
    // The language button of MicroWorlds EX's menus as its settings file has them.
    const QString text = BLOAD(vars.KANA);
    const bool kanji = menuIsKanji(text);
    SpeedButton10->setVisible(kanji);
    SpeedButton11->setVisible(!kanji);
    SpeedButton10->setToolTip(QStringLiteral("漢字メニュー"));
    SpeedButton11->setToolTip(QStringLiteral("ひらがなメニュー"));
    // Read-only mode: the menu language cannot be switched, and the hints say why.
    if (vars.DVD) {
        SpeedButton10->setEnabled(false);
        SpeedButton11->setEnabled(false);
        SpeedButton10->setToolTip(QStringLiteral("マイクロワールドEX→漢字メニュー(DVD以外で可能)"));
        SpeedButton11->setToolTip(
            QStringLiteral("マイクロワールドEX→ひらがなメニュー(DVD以外で可能)"));
    }
    // The caption names the folder shown.
    setWindowTitle(m_works.KIJUNDIRNOW());
}

void TForm1::sweepLeftovers()
{
    m_services.errors.guard(
        [this] {
            for (const QString& folder : {vars.KIJUNDIR2, vars.KIJUNDIR3, vars.KIJUN + vars.MW}) {
                if (!folder.isEmpty())
                    m_services.files.removeLeftovers(folder);
            }
            // A memo put back from a killed write in place is read again; input is still held,
            // so the pane holds no edit yet.
            m_works.refresh();
        },
        this);
}

void TForm1::FormClose()
{
    // The memo being edited is saved before the program ends.
    TSAVE();
    MATE(QStringLiteral("終了処理中"), QStringLiteral("--- しばらくお待ちください ---"));
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
    if (event->type() == QEvent::WindowStateChange)
        followShown();
}

void TForm1::FormActivate()
{
    // Back from another window (a teacher's editor, MicroWorlds EX): the memo shown may have
    // been changed there.
    m_works.refresh();
    // Where the folder cannot be watched (a network share), it is read again whenever the
    // pupil comes back to the window.
    if (m_startupFinished && !m_watch.reliable()) {
        refreshWorks();
        m_watch.watch(m_works.KIJUNDIRNOW());
    }
}

void TForm1::MATE(const QString& L1, const QString& L2)
{
    m_services.sound.beep(platform::SoundKind::Warning);
    if (!m_form2)
        return;
    m_form2->setLines(L1, L2);
    m_form2->showPainted();
}

void TForm1::SpeedButton10Click()
{
    switchMenuLanguage(kHiraganaWord, SpeedButton11, SpeedButton10);
}

void TForm1::SpeedButton11Click()
{
    switchMenuLanguage(kKanjiWord, SpeedButton10, SpeedButton11);
}

void TForm1::switchMenuLanguage(const QString& word, QToolButton* shown, QToolButton* hidden)
{
    m_services.sound.beep(platform::SoundKind::Information);
    if (vars.DVD)
        return;
    m_services.errors.guard(
        [&] {
            BSAVE(vars.KANA, word);
            shown->setVisible(true);
            hidden->setVisible(false);
        },
        this);
}

QString TForm1::dateText(const QDate& date) const
{
    return m_works.paths().dateText(date);
}

// ---- Picture libraries -------------------------------------------------------------------

void TForm1::refreshPictureLibraries()
{
    platform::FileSystem& files = m_services.files;
    for (const QString& library : FolderRoles::pictureLibraries()) {
        const QString folder = vars.KIJUN + vars.MW + library;
        if (!files.dirExists(folder))
            continue;
        const QString index = folder + kSep + "index.txt";
        const QString thumb = folder + kSep + "thumb.bmp";
        if (files.fileExists(index) && files.fileExists(thumb))
            continue;
        files.removeFile(index);
        files.removeFile(thumb);
        QCoreApplication::processEvents();
        // A damaged picture is reported, and the other libraries and the rest of start-up
        // still run; this library stays without its files and is tried again next time.
        m_services.errors.guard([&] { MakeShape(folder); }, this);
    }
    m_sheets.releaseBuffers();
}

void TForm1::MakeShape(const QString& folder)
{
    platform::FileSystem& files = m_services.files;
    const QStringList names = m_sheets.listPictures(folder);
    QCoreApplication::processEvents();
    const LibrarySheet sheet = m_sheets.build(
        folder, names, [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    const QString index = folder + kSep + "index.txt";
    const QString thumb = folder + kSep + "thumb.bmp";
    files.removeFile(index);
    files.removeFile(thumb);
    Memo1.setText(sheet.indexText);
    // The two files only spare the next start a rebuild: where they cannot be written (a
    // read-only medium) MicroWorlds EX still finds its pictures, and the pupil is not troubled.
    try {
        files.writeFile(index, Memo1.encodedText());
    } catch (const platform::FileError&) {
    }
    try {
        files.writeFile(thumb, sheet.thumbBmp);
    } catch (const platform::FileError&) {
    }
}

void TForm1::GAZOCHK(const QString& SF)
{
    Image4->clear();
    const QImage picture = m_previews.preview(SF);
    if (!picture.isNull())
        Image4->setPicture(picture);
    showNoPictureHint(picture.isNull());
}

void TForm1::showSubject(const QString& memoPath, MemoKind)
{
    if (m_subjectHeld) {
        m_heldSubject = memoPath;
        return;
    }
    if (memoPath.isEmpty()) {
        Image4->clear();
        showNoPictureHint(false);
        return;
    }
    GAZOCHK(memoPath);
}

// ---- Works folders -------------------------------------------------------------------------

void TForm1::FileListBox2Change()
{
    // The views show the model; their place and the word for an empty search are the window's.
    keepPlace();
    showNotFound();
}

void TForm1::FDCHECK(const QString& FD)
{
    m_works.FDCHECK(FD);
}

void TForm1::TSAVE()
{
    m_works.TSAVE();
}

void TForm1::savePaneInPlace()
{
    m_works.pane().saveInPlace();
}

void TForm1::SpeedButton6Click()
{
    showFolder(false);
}

void TForm1::SpeedButton7Click()
{
    showFolder(true);
}

void TForm1::showFolder(bool personal)
{
    closeSearch();
    m_services.errors.guard([&] { m_works.showFolder(personal); }, this);
}

void TForm1::showFolderMarks(bool personal)
{
    m_previews.clear();
    setColour(Panel8, personal ? vcl::cl3DLight : vcl::clCream);
    setColour(Panel9, personal ? vcl::clCream : vcl::cl3DLight);
    SpeedButton4->setVisible(!personal);
    SpeedButton3->setVisible(personal);
    // The folder the button opens is the one shown.
    SpeedButton5->setToolTip(personal ? QStringLiteral("【わたしのLOGO】フォルダをひらく")
                                      : QStringLiteral("【みんなのLOGO】フォルダをひらく"));
}

// ---- Selection and memos -------------------------------------------------------------------

void TForm1::ListBox1Click()
{
    selectWork(m_works.selectedRow());
}

void TForm1::selectWork(int row)
{
    m_works.listClicked(row);
    if (!m_prefetchHeld)
        prefetchNeighbours();
}

// The neighbours are decoded while the pupil looks, so the next key finds its picture ready.
void TForm1::prefetchNeighbours()
{
    if (m_works.selectedRow() < 0)
        return;
    m_previews.prefetchAround(m_works.selectedRow(), m_works.rows().size(), [this](int i) {
        return MemoPaths::workPath(m_works.KIJUNDIRNOW(), m_works.rows().at(i));
    });
}

void TForm1::ListBox1MouseDown(int hit, Qt::MouseButton button, Qt::MouseButtons held)
{
    const int selected = m_works.selectedRow();
    m_pressChose = button == Qt::LeftButton && hit >= 0 && hit != selected;
    const int row = m_pressChose ? hit : selected;
    m_services.errors.guard([&] { m_works.listPressed(row, held.testFlag(Qt::RightButton)); },
                            this);
}

void TForm1::connectPointer(QAbstractScrollArea* view,
                            const std::function<int(const QPoint&)>& rowAt)
{
    auto* pointer = new platform::RowPointer(view, rowAt);
    connect(pointer, &platform::RowPointer::mouseDown, this, &TForm1::ListBox1MouseDown);
    connect(pointer, &platform::RowPointer::mouseUp, this, &TForm1::viewReleased);
    connect(pointer, &platform::RowPointer::doubleClicked, this, &TForm1::FileListBox2DblClick);
}

void TForm1::viewReleased()
{
    if (std::exchange(m_pressChose, false) && m_works.selectedRow() >= 0)
        ListBox1Click();
    FileListBox2MouseUp();
}

void TForm1::MonthCalendar1Click()
{
    m_services.errors.guard([&] { m_works.calendarClicked(MonthCalendar1->selectedDate()); }, this);
}

// ---- Opening and creating works ------------------------------------------------------------

void TForm1::SpeedButton1Click()
{
    // The work the views show selected, in either view.
    const QString F = m_works.workToOpen(m_works.selectedRow());
    if (F.isEmpty()) {
        SpeedButton5Click();
        return;
    }
    openWork(F);
}

void TForm1::FileListBox2DblClick()
{
    const QString F = m_works.workOpenedFromList(m_works.selectedRow());
    // Without MicroWorlds EX the work opens through its association, as "ひらく" does.
    if (!F.isEmpty())
        openWork(F);
}

void TForm1::openWork(const QString& F)
{
    if (m_services.files.fileExists(vars.MWEXEXE)) {
        m_services.files.clearReadOnly(F);
        startOrSay(mwexOpenRequest(this, vars.MWEXEXE, F));
    } else {
        startOrSay(associationRequest(this, F));
    }
}

void TForm1::startOrSay(const platform::StartRequest& request)
{
    const StartGate::Result result = m_starts.start(request);
    if (result.outcome == StartGate::Outcome::Refused) {
        m_services.dialogs.error(this,
                                 startProblemMessage(result.problem,
                                                     platform::RealShell::unquoteFile(request.file),
                                                     vars.MWEXEXE));
    }
}

void TForm1::ListBox1KeyDown(int key)
{
    if (m_works.selectedRow() >= 0 && (key == Qt::Key_Return || key == Qt::Key_Enter))
        FileListBox2DblClick();
}

void TForm1::SpeedButton2Click()
{
    if (m_services.files.fileExists(vars.MWEXEXE)) {
        startOrSay(mwexNewWorkRequest(this, vars.MWEXEXE));
        return;
    }
    m_services.dialogs.error(
        this, QStringLiteral("マイクロワールドEXが見つからないので、新しい作品をつくれません。\n%1")
                  .arg(vars.MWEXEXE));
}

void TForm1::FileListBox2MouseUp()
{
    m_services.errors.guard([&] { m_works.listReleased(); }, this);
}

// ---- Copying works and opening chosen files ------------------------------------------------

void TForm1::SpeedButton4Click()
{
    // What the list shows is what is copied.
    const CopyPlan plan = m_works.copyPlan();
    if (plan.filtered && plan.shown.isEmpty()) {
        m_services.dialogs.error(this, QStringLiteral("コピーする作品がありません。"));
        return;
    }
    // Without the other folder (the personal one deleted meanwhile) each of the five copies
    // would fail with its own message; one clear message instead, before the question.
    if (!m_services.files.dirExists(plan.FD2)) {
        m_services.dialogs.error(
            this, QStringLiteral("コピー先のフォルダがありません。\n%1").arg(plan.FD2));
        return;
    }
    if (!m_services.dialogs.confirm(this, plan.INM1))
        return;
    const platform::CopyOutcome outcome = m_services.copier.copyAll(copyRequests(this, plan));
    // Said only when all went well: a failure or a cancel has had its own word.
    if (outcome.complete() && m_form2)
        m_form2->showPassing(QStringLiteral("コピーしました"), copyDoneLine(plan));
}

void TForm1::SpeedButton5Click()
{
    const QStringList chosen =
        OpenPictureDialog1 ? OpenPictureDialog1(this, m_works.KIJUNDIRNOW()) : QStringList();
    const bool mwexExists = m_services.files.fileExists(vars.MWEXEXE);
    for (const QString& path : chosen) {
        m_services.files.clearReadOnly(path);
        // Nothing would open: said by name instead of doing nothing.
        startOrSay(folderCommandRequest(this, path, vars.MWEXEXE, mwexExists));
    }
}

// ---- Screen capture ------------------------------------------------------------------------

void TForm1::SpeedButton8Click()
{
    Timer1.start();
}

QImage TForm1::CaptureRect(const QRect& r)
{
    return gallerio::CaptureRect(m_services.screen, r);
}

void TForm1::Timer1Timer()
{
    Timer1.stop();
    if (!m_form14)
        return;
    m_form14->setCapturedScreen(CaptureRect(QRect()));
    m_form14->ShowModal();
    Timer1.stop();
    pictureSaved(m_form14->savedPath());
    if (isPreviewCandidate(m_previews.shownOwner(), m_form14->savedPath()))
        GAZOCHK(m_previews.shownOwner());
}

QString TForm1::paneText() const
{
    return Memo2->toPlainText();
}

void TForm1::setPaneText(const QString& text)
{
    Memo2->setPlainText(MemoPane::paneForm(text));
}

} // namespace gallerio
