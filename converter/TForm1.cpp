// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/TForm1.h"

#include "converter/CharsetRewrite.h"
#include "converter/DirectoryListBox.h"
#include "converter/HtmlFolder.h"
#include "converter/Volumes.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace recodio
{

namespace
{

// Drives the converter's window: a drive, a folder and its files are picked on screen, and a
// button converts the selected files to UTF-8. KIJUNDIR ties the handlers together: it holds the
// folder whose files are listed, and is taken from DirectoryListBox1 before the list is read. A
// click turns the selection into pages, runs them as one ConversionBatch, then sends the verdicts
// to the log and the closing dialogs. Timer1 afterwards puts the button's resting caption back.
const QString kRestCaption = QStringLiteral("Shift_JIS \u2192 UTF-8");

// More names than this would make the message taller than the screen.
constexpr int kMaxNamesShown = 20;

// The pages a batch kept, each with the reason, as the command line lists them.
QString keptMessage(const QList<PageVerdict>& kept)
{
    QString text = QStringLiteral("次のファイルは変換しませんでした。");
    for (int i = 0; i < kept.size() && i < kMaxNamesShown; ++i)
        text += '\n' + ConversionBatch::keptLine(kept[i]);
    // With 23 kept pages, 20 are listed and the last line counts the other 3; with exactly 20
    // there is no such line.
    if (kept.size() > kMaxNamesShown)
        text += QStringLiteral("\nほか %1 個").arg(kept.size() - kMaxNamesShown);
    return text;
}

QString noBrowserMessage(const QString& name)
{
    return QStringLiteral("「%1」を ひらく ソフトが この パソコンに ありません。\n"
                          "なにも ひらきませんでした。")
        .arg(name);
}

} // namespace

// Builds the controls by hand, places them, sets the start folder and connects the handlers last.
// The files are listed here but not yet selected: FormShow() does that.
TForm1::TForm1(platform::Services& services, const QString& startFolder, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setWindowTitle(
        QStringLiteral("html ファイルを\u3000Shift_JIS \u2192 UTF-8\u3000 に変換します。"));
    setFont(QFont(QStringLiteral("Tahoma")));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button); // clBtnFace

    DriveComboBox1 = new QComboBox(this);
    DirectoryListBox1 = new DirectoryListBox(this);
    FileListBox1 = new QListWidget(this);
    // selectAllFiles() depends on a mode that allows several rows; with single selection
    // selectAll() would do nothing.
    FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListBox1->setToolTip(QStringLiteral("調査するファイルを選択する"));

    Panel1 = new QFrame(this);
    Panel1->setFixedHeight(72);
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setGeometry(37, 6, 169, 49);
    SpeedButton1->setText(kRestCaption);
    // QToolButton has no signal for the pointer entering it, so eventFilter() watches for that.
    SpeedButton1->installEventFilter(this);

    Panel2 = new QFrame(this);
    Panel2->setFixedHeight(97);
    ListBox9 = new QListWidget(Panel2);
    ListBox9->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox9->setToolTip(QStringLiteral("UTF-8に変換したファイル"));
    QPalette white = ListBox9->palette();
    white.setColor(QPalette::Base, Qt::white);
    ListBox9->setPalette(white);
    auto* logLayout = new QVBoxLayout(Panel2);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->addWidget(ListBox9);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(DriveComboBox1);
    left->addWidget(DirectoryListBox1, 1);
    auto* rightColumn = new QWidget(this);
    rightColumn->setFixedWidth(246);
    auto* right = new QVBoxLayout(rightColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->addWidget(FileListBox1, 1);
    right->addWidget(Panel1);
    right->addWidget(Panel2);
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The left column takes all spare width. At the opening size it gets 732 - 246 = 486 pixels,
    // and the file list gets 558 - 72 - 97 = 389 in height.
    root->addLayout(left, 1);
    root->addWidget(rightColumn);
    resize(732, 558);

    Timer1 = new QTimer(this);
    Timer1->setInterval(2000);

    // The three file controls start in the start folder, before any handler is connected.
    const QString start = QDir::cleanPath(QDir(startFolder).absolutePath());
    const QString startRoot = Volumes::rootOf(start);
    for (const QString& volume : Volumes::mounted())
        DriveComboBox1->addItem(QDir::toNativeSeparators(volume), volume);
    // A start folder may lie on a root that is not among the mounted volumes. Without its own
    // entry findData() would give -1 below and the box would show no drive.
    if (DriveComboBox1->findData(startRoot) < 0)
        DriveComboBox1->addItem(QDir::toNativeSeparators(startRoot), startRoot);
    DriveComboBox1->setCurrentIndex(DriveComboBox1->findData(startRoot));
    DirectoryListBox1->setDirectory(start);
    // Read back from the control rather than copied from start, so that it names the folder the
    // control really shows.
    KIJUNDIR = DirectoryListBox1->directory();

    connect(DriveComboBox1, &QComboBox::currentIndexChanged, this, &TForm1::DriveComboBox1Change);
    connect(DirectoryListBox1, &DirectoryListBox::changed, this, &TForm1::DirectoryListBox1Change);
    connect(FileListBox1, &QListWidget::currentRowChanged, this, &TForm1::FileListBox1Change);
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this, &TForm1::FileListBox1DblClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    readFileList();
}

void TForm1::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, as when a minimized window is restored.
    // They are passed over so that the user's selection and the log's hint survive.
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SpeedButton1 && event->type() == QEvent::Enter)
        SpeedButton1MouseEnter();
    // The event goes on to the button, which still needs it for its raised look.
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormShow()
{
    KIJUNDIR = DirectoryListBox1->directory();
    selectAllFiles();
    ListBox9->setToolTip(QStringLiteral("まだ変換していません"));
}

void TForm1::DriveComboBox1Change()
{
    DirectoryListBox1->setDrive(DriveComboBox1->currentData().toString());
}

void TForm1::DirectoryListBox1Change()
{
    // The log belongs to the folder just left. KIJUNDIR must be set before readFileList(), which
    // lists that folder, and the selection can only follow once the rows exist.
    ListBox9->clear();
    KIJUNDIR = DirectoryListBox1->directory();
    readFileList();
    // The new list is drawn at once, and nothing else runs before its files are selected.
    FileListBox1->repaint();
    selectAllFiles();
}

void TForm1::FileListBox1Change()
{
    FileListBox1->setToolTip(QString::number(FileListBox1->count()) +
                             QStringLiteral("個のHTMLファイル"));
}

void TForm1::FileListBox1DblClick()
{
    const QListWidgetItem* item = FileListBox1->currentItem();
    if (!item)
        return;
    // By full path, so that the page opened never depends on the process's current folder.
    platform::StartRequest request;
    request.owner = this;
    request.verb = QStringLiteral("OPEN");
    request.file = QLatin1Char('"') +
                   QDir::toNativeSeparators(QDir(KIJUNDIR).filePath(item->text())) +
                   QLatin1Char('"');
    request.showCommand = platform::kSwShow;
    // Nothing would open it: say so by name instead of doing nothing.
    if (m_services.shell.check(request) != platform::StartProblem::None) {
        // The message gives the bare file name, while the request carries the full path.
        m_services.dialogs.error(this, noBrowserMessage(item->text()));
        return;
    }
    m_services.shell.execute(request);
}

void TForm1::SpeedButton1MouseEnter()
{
    // Counted afresh each time the pointer enters, so the hint is right without following every
    // change of the selection.
    int selected = 0;
    for (int i = 0; i < FileListBox1->count(); ++i) {
        if (FileListBox1->item(i)->isSelected())
            ++selected;
    }
    SpeedButton1->setToolTip(QString::number(selected) + QStringLiteral("個が変換対象"));
}

void TForm1::SpeedButton1Click()
{
    SpeedButton1->setText(QStringLiteral("--- 処理中 ---"));
    // The log must start empty, because its row count is later taken as this batch's number of
    // converted files.
    ListBox9->clear();
    // The selected names, as pages of the folder shown: a link never leads the batch out of it.
    QList<BatchPage> pages;
    const int count = FileListBox1->count();
    for (int i = 0; i < count; ++i) {
        const QListWidgetItem* item = FileListBox1->item(i);
        if (item->isSelected()) {
            pages << ConversionBatch::gather(KIJUNDIR, QDir(KIJUNDIR).filePath(item->text()),
                                             item->text());
        }
    }
    ConversionBatch batch(ConversionBatch::Mode::Convert);
    // A read or write error ends the batch at that file; the pages before it are still saved,
    // and the count, the hint and the timer follow as after any batch.
    batch.setStopAtError(true);
    batch.setBeforePage(m_beforePage);
    batch.setFolders({KIJUNDIR});
    // Only missing pages are answered from inside the run; the other verdicts wait for
    // LOOKSHIFTJIS() and reportBatch().
    const ConversionBatch::Result result = batch.run(pages, [&](const PageVerdict& v) {
        if (v.kind == PageVerdict::Kind::Missing) {
            m_services.sound.beep(platform::SoundKind::Default);
            m_services.dialogs.errorYes(this, v.shown + QStringLiteral("がありません。"));
        }
    });
    for (const PageVerdict& v : result.verdicts)
        LOOKSHIFTJIS(v);
    // Rows stand for converted pages alone: of 5 selected files with 3 converted, 1 kept and 1
    // missing, the caption says 3.
    const QString n = QString::number(ListBox9->count());
    ListBox9->setToolTip(n + QStringLiteral("個を変換"));
    SpeedButton1->setText(n + QStringLiteral("をUTF-8変換"));
    reportBatch(result);
    // Started after the reports, and started anew if still running, so the result caption gets its
    // full 2000 ms from here.
    Timer1->start();
}

void TForm1::Timer1Timer()
{
    // A QTimer repeats unless told otherwise; stopping it makes one reset per batch.
    Timer1->stop();
    SpeedButton1->setText(kRestCaption);
}

// Adds one log row for a page with a Convert verdict and nothing for other kinds, which keeps the
// row count usable as the total.
void TForm1::LOOKSHIFTJIS(const PageVerdict& verdict)
{
    if (verdict.kind != PageVerdict::Kind::Convert)
        return;
    if (verdict.branch == RewriteBranch::ShiftJis)
        ListBox9->addItem(verdict.shown + QStringLiteral("をUTF変換"));
    else
        ListBox9->addItem(QStringLiteral("【その他】") + verdict.shown +
                          QStringLiteral("をUTF変換"));
}

void TForm1::readFileList()
{
    FileListBox1->clear();
    FileListBox1->addItems(HtmlFolder::list(m_services.files, KIJUNDIR));
    // Called directly so that the hint shows the count of the finished list, whether or not the
    // current row changed.
    FileListBox1Change();
}

void TForm1::selectAllFiles()
{
    FileListBox1->selectAll();
}

// Sorts the verdicts into errors and kept pages, with one dialog for each group that is not empty,
// errors first. Missing pages are left out because the click handler has already announced them,
// and converted ones because they are in the log.
void TForm1::reportBatch(const ConversionBatch::Result& result)
{
    QStringList errors;
    QList<PageVerdict> kept;
    for (const PageVerdict& v : result.verdicts) {
        if (v.kind == PageVerdict::Kind::Error)
            errors << v.message;
        else if (v.kind == PageVerdict::Kind::Keep)
            kept << v;
    }
    if (!errors.isEmpty())
        m_services.dialogs.error(this, errors.join(QLatin1Char('\n')));
    if (!kept.isEmpty())
        m_services.dialogs.error(this, keptMessage(kept));
}

} // namespace recodio
