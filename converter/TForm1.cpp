#include "converter/TForm1.h"

#include "converter/CharsetRewrite.h"
#include "converter/DirectoryListBox.h"
#include "converter/HtmlFolder.h"
#include "converter/PageConversion.h"
#include "converter/Volumes.h"
#include "platform/FileError.h"

#include <QComboBox>
#include <QCoreApplication>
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
#include <sys/stat.h>

namespace recodio
{

namespace
{

const QString kRestCaption = QStringLiteral("Shift_JIS \u2192 UTF-8");

// More names than this would make the message taller than the screen.
constexpr int kMaxNamesShown = 20;

void appendNames(QString& text, const QStringList& names)
{
    for (int i = 0; i < names.size() && i < kMaxNamesShown; ++i)
        text += QLatin1Char('\n') + names[i];
    if (names.size() > kMaxNamesShown)
        text += QStringLiteral("\nほか %1 個").arg(names.size() - kMaxNamesShown);
}

QString leftAloneMessage(const QStringList& names, const QStringList& changing)
{
    QString text;
    if (!names.isEmpty()) {
        text += QStringLiteral("次のファイルは文字コードを正しく読み取れないため、"
                               "変換しませんでした。\n");
        appendNames(text, names);
    }
    if (!changing.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += QStringLiteral("次のファイルは変換中にほかのプログラムが書き換えたため、"
                               "変換しませんでした。\n");
        appendNames(text, changing);
    }
    return text;
}

} // namespace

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
    FileListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListBox1->setToolTip(QStringLiteral("調査するファイルを選択する"));

    Panel1 = new QFrame(this);
    Panel1->setFixedHeight(72);
    SpeedButton1 = new QToolButton(Panel1);
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setGeometry(37, 6, 169, 49);
    SpeedButton1->setText(kRestCaption);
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
    if (DriveComboBox1->findData(startRoot) < 0)
        DriveComboBox1->addItem(QDir::toNativeSeparators(startRoot), startRoot);
    DriveComboBox1->setCurrentIndex(DriveComboBox1->findData(startRoot));
    DirectoryListBox1->setDirectory(start);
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
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == SpeedButton1 && event->type() == QEvent::Enter)
        SpeedButton1MouseEnter();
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
    ListBox9->clear();
    KIJUNDIR = DirectoryListBox1->directory();
    readFileList();
    QCoreApplication::processEvents();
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
    m_services.shell.execute(request);
}

void TForm1::SpeedButton1MouseEnter()
{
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
    ListBox9->clear();
    m_leftAlone.clear();
    m_changing.clear();
    m_logLines.clear();
    const int count = FileListBox1->count();
    // A read or write error ends the batch at that file with its message; the count, the hint
    // and the timer still follow, so the button never stays at "--- 処理中 ---". The pages
    // converted before it still take their new bytes.
    m_services.errors.guard(
        [&] {
            for (int i = 0; i < count; ++i) {
                if (FileListBox1->item(i)->isSelected())
                    LOOKSHIFTJIS(FileListBox1->item(i)->text());
            }
        },
        this);
    m_services.errors.guard([&] { commitBatch(); }, this);
    const QString n = QString::number(ListBox9->count());
    ListBox9->setToolTip(n + QStringLiteral("個を変換"));
    SpeedButton1->setText(n + QStringLiteral("をUTF-8変換"));
    reportLeftAlone();
    Timer1->start();
}

void TForm1::Timer1Timer()
{
    Timer1->stop();
    SpeedButton1->setText(kRestCaption);
}

void TForm1::LOOKSHIFTJIS(const QString& HTML)
{
    const QString path = QDir(KIJUNDIR).filePath(HTML);
    // The name comes from the folder's listing, so it is looked up as it is. A pipe, a device
    // or a link to nowhere under the name is there but is no page: reading it is the error.
    const QByteArray local = QFile::encodeName(path);
    struct stat entry;
    const bool present = ::stat(local.constData(), &entry) == 0
                             ? !S_ISDIR(entry.st_mode)
                             : ::lstat(local.constData(), &entry) == 0;
    if (!present) {
        m_services.sound.beep(platform::SoundKind::Default);
        m_services.dialogs.errorYes(this, HTML + QStringLiteral("がありません。"));
        return;
    }
    // Straight by the listed name: the list was read from the folder a moment ago.
    const PageConversion::Outcome outcome = PageConversion::run(
        path, &m_saver, [&](const PageReader::Stamp& stamp, const QByteArray& S) {
            m_readStamp = stamp;
            SAVE8(path, S);
        });
    if (outcome.changing) {
        m_changing << HTML;
        return;
    }
    const RewritePlan& plan = outcome.plan;
    QString line;
    switch (plan.branch) {
    case RewriteBranch::ShiftJis:
        line = HTML + QStringLiteral("をUTF変換");
        break;
    case RewriteBranch::Other:
        line = QStringLiteral("【その他】") + HTML + QStringLiteral("をUTF変換");
        break;
    case RewriteBranch::Unreadable:
    case RewriteBranch::Ambiguous:
        m_leftAlone << HTML;
        return;
    case RewriteBranch::AlreadyUtf8:
    case RewriteBranch::NoDeclaration:
        return;
    }
    ListBox9->addItem(line);
    m_logLines.insert(QFileInfo(path).canonicalFilePath(), line);
}

void TForm1::SAVE8(const QString& F, const QByteArray& S)
{
    // Beside the page first; it takes the new bytes when the batch ends.
    m_saver.stage(F, m_readStamp, S);
}

void TForm1::commitBatch()
{
    const QList<PageSaver::Failure> failures = m_saver.commit();
    auto unlog = [&](const QString& page) {
        const QList<QListWidgetItem*> items =
            ListBox9->findItems(m_logLines.value(page), Qt::MatchExactly);
        for (QListWidgetItem* item : items)
            delete item;
    };
    for (const QString& page : m_saver.changed()) {
        unlog(page);
        m_changing << QFileInfo(page).fileName();
    }
    for (const PageSaver::Failure& failure : failures)
        unlog(failure.path);
    if (!failures.isEmpty())
        throw platform::FileError(failures.first().message);
}

void TForm1::readFileList()
{
    FileListBox1->clear();
    FileListBox1->addItems(HtmlFolder::list(m_services.files, KIJUNDIR));
    FileListBox1Change();
}

void TForm1::selectAllFiles()
{
    FileListBox1->selectAll();
}

void TForm1::reportLeftAlone()
{
    if (!m_leftAlone.isEmpty() || !m_changing.isEmpty())
        m_services.dialogs.error(this, leftAloneMessage(m_leftAlone, m_changing));
}

} // namespace recodio
