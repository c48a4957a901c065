// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the main window, the folder roles, the picture-library refresh and the menu-language
// buttons, through Form1.show() on the faked platform.

#include "tests/shell/ShellWorld.h"
#include "tests/support/Fixtures.h"

#include "launcher/shell/ButtonPictures.h"
#include "launcher/shell/FolderRoles.h"
#include "platform/FileReplacement.h"
#include "platform/FileSystem.h"
#include "platform/TemporaryFiles.h"
#include "platform/WriterMark.h"
#include "platform/widgets/StretchImage.h"
#include "portable/VclColors.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOption>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace shelltest
{
namespace
{

using testing_support::windowColour;

namespace vcl = portable::vcl;

// The code units are copied in the machine's own byte order, so the result is little-endian on a
// little-endian host. No mark is put in front, which lets the cases choose to add one: "Kanji"
// becomes 10 bytes, or 12 with the mark.
QByteArray utf16le(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// The folder is made first because saving an image does not create one. The fill colour is what
// the first-paint test looks for later, so the two must change together. A failed ASSERT leaves
// only this helper: the calling test is marked failed but runs on.
void writePicture(const QString& path)
{
    QImage image(12, 9, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(image.save(path, "BMP"));
}

// ---- Folders -------------------------------------------------------------------------------

TEST(Startup, FixesTheFolderVariablesAndTheCaption)
{
    // The world makes only the program folder and the desktop. That both works folders exist at
    // the end is therefore the work of start().
    ShellWorld w;
    w.start();
    const gallerio::FolderRoles& v = w.F().vars;
    EXPECT_EQ(v.KIJUN, w.program);
    EXPECT_EQ(v.NEWSAKUHIN, QStringLiteral("【みんなのLOGO】"));
    EXPECT_EQ(v.KIJUNDIR2, w.shared);
    EXPECT_EQ(v.KIJUNDIR3, w.personal);
    EXPECT_EQ(w.F().works().KIJUNDIRNOW(), w.shared);
    EXPECT_EQ(v.DTOP, w.desktop);
    // No mwex.exe lies in a candidate folder here, so MW stays empty, and the program and language
    // file paths fall back to the program folder itself.
    EXPECT_EQ(v.MW, QString());
    EXPECT_EQ(v.MWEXEXE, w.program + "/mwex.exe");
    EXPECT_EQ(v.KANA, w.program + "/MWEx.ini");
    EXPECT_FALSE(v.DVD);
    EXPECT_TRUE(QFileInfo(w.shared).isDir());
    EXPECT_TRUE(QFileInfo(w.personal).isDir());
    EXPECT_EQ(w.F().windowTitle(), w.shared);
    EXPECT_TRUE(w.F().startupFinished());
    EXPECT_TRUE(w.errors().empty());
}

TEST(Startup, ProgramAtTheRootFolderGivesAnEmptyKijun)
{
    // Only findFolders() is called, with no window and no start-up steps. For the root the
    // expected KIJUN is empty rather than "/", so that appending "/【みんなのLOGO】" gives one leading
    // slash and not two.
    testing_support::FakeEnvironment env;
    env.program = "/";
    env.desktop = "/home/pupil/Desktop";
    gallerio::FolderRoles v;
    v.findFolders(env);
    EXPECT_EQ(v.KIJUN, QString());
    EXPECT_EQ(v.KIJUNDIR2, QStringLiteral("/【みんなのLOGO】"));
    EXPECT_EQ(v.KIJUNDIR3, QStringLiteral("/home/pupil/Desktop/【わたしのLOGO】"));
}

TEST(Startup, SharedFolderThatCannotBeCreatedMeansReadOnlyMode)
{
    ShellWorld w;
    QDir().mkpath(w.shared); // on the DVD it is there, but creating it fails with access denied
    w.work(w.shared, "abc.mwx");
    // The failure must be set before start(), which is when the creation is tried. The mode
    // follows from the error code: access denied sets DVD, while kErrorAlreadyExists leaves it
    // false, as a later test shows.
    w.fake.files.createFailures[w.shared] = platform::kErrorAccessDenied;
    w.start();

    EXPECT_TRUE(w.F().vars.DVD);
    EXPECT_TRUE(w.errors().empty());
    EXPECT_TRUE(w.F().SpeedButton10->isVisible());
    EXPECT_FALSE(w.F().SpeedButton11->isVisible());
    EXPECT_FALSE(w.F().SpeedButton10->isEnabled());
    EXPECT_FALSE(w.F().SpeedButton11->isEnabled());
    EXPECT_EQ(w.F().SpeedButton10->toolTip(),
              QStringLiteral("マイクロワールドEX→漢字メニュー(DVD以外で可能)"));
    EXPECT_EQ(w.F().SpeedButton11->toolTip(),
              QStringLiteral("マイクロワールドEX→ひらがなメニュー(DVD以外で可能)"));
    // Everything else works as in normal mode.
    EXPECT_EQ(w.items(), QStringList{"abc.mwx"});
    EXPECT_EQ(w.F().windowTitle(), w.shared);

    // A disabled button takes no click; a handler that runs anyway only beeps.
    QTest::mouseClick(w.F().SpeedButton10, Qt::LeftButton);
    EXPECT_TRUE(w.fake.sound.beeps.empty());
    w.F().SpeedButton10Click();
    w.F().SpeedButton11Click();
    EXPECT_EQ(w.fake.sound.beeps,
              (std::vector<platform::SoundKind>{platform::SoundKind::Information,
                                                platform::SoundKind::Information}));
    // The bytes alone would prove little. Outside this mode the first handler writes "Hiragana"
    // and the second "Kanji", which would bring back the initial content, so the log of writes is
    // checked as well.
    EXPECT_FALSE(w.fake.files.writes.contains(w.program + "/MWEx.ini"));
    EXPECT_EQ(readBytes(w.program + "/MWEx.ini"), QByteArray("Kanji"));
    EXPECT_TRUE(w.F().SpeedButton10->isVisible());
    EXPECT_FALSE(w.F().SpeedButton11->isVisible());
}

TEST(Startup, ReadOnlyModeWithAnUnreadableLanguageFileStillWritesNothing)
{
    ShellWorld w;
    QDir().mkpath(w.shared);
    // Without the file the reading of the language fails, so the step that would hide one button
    // and grey both is not reached. This is how enabled buttons and DVD mode come together in this
    // test.
    QFile::remove(w.program + "/MWEx.ini");
    w.fake.files.createFailures[w.shared] = platform::kErrorAccessDenied;
    w.start();
    ASSERT_TRUE(w.F().vars.DVD);
    // The language buttons and the caption are skipped: both buttons keep their design state.
    EXPECT_TRUE(w.F().SpeedButton10->isVisible());
    EXPECT_TRUE(w.F().SpeedButton11->isVisible());
    EXPECT_TRUE(w.F().SpeedButton10->isEnabled());
    QTest::mouseClick(w.F().SpeedButton11, Qt::LeftButton);
    QTest::mouseClick(w.F().SpeedButton10, Qt::LeftButton);
    // Both buttons are enabled here, so the real clicks reach their handlers, and each one beeps.
    // In normal mode a click on SpeedButton11 would create the missing file, so its absence shows
    // that DVD mode held the write back.
    EXPECT_EQ(w.fake.sound.beeps.size(), 2u);
    EXPECT_FALSE(QFile::exists(w.program + "/MWEx.ini"));
}

TEST(Startup, SharedFolderThatExistsAlreadyIsNormalMode)
{
    // The first pass has the folder on disk and the creation answered with "already exists"; the
    // second lets the creation succeed. Both must end in normal mode with the folder present.
    for (const bool present : {true, false}) {
        ShellWorld w;
        if (present) {
            QDir().mkpath(w.shared);
            w.fake.files.createFailures[w.shared] = platform::kErrorAlreadyExists;
        }
        w.start();
        EXPECT_FALSE(w.F().vars.DVD) << present;
        EXPECT_TRUE(w.F().SpeedButton10->isEnabled()) << present;
        EXPECT_EQ(w.F().SpeedButton10->toolTip(), QStringLiteral("漢字メニュー"));
        EXPECT_EQ(w.F().SpeedButton11->toolTip(), QStringLiteral("ひらがなメニュー"));
        EXPECT_TRUE(QFileInfo(w.shared).isDir());
    }
}

// The paths start with a slash and are appended to the program folder as they are; an empty
// expectedMW stands for the program folder itself.
struct MwexCase {
    const char* name;
    QStringList executables; // relative to the program folder
    QString expectedMW;
    QString exeOnDisk = {}; // when its letter case differs from the candidate's
};

TEST(Startup, MicroWorldsFolderIsTheLastCandidateWhoseProgramExists)
{
    const QString sharedName = QStringLiteral("/【みんなのLOGO】");
    const QString mw = QStringLiteral("/マイクロワールドEX");
    // Together the cases fix the order of the candidates: shared folder with the Japanese name,
    // shared folder with MWEX, program folder with the Japanese name, program folder with MWEX. A
    // later hit replaces an earlier one, so with hits on the second and the third, the third is
    // the result.
    const std::vector<MwexCase> cases = {
        {"none", {}, ""},
        {"MWEX", {"/MWEX/mwex.exe"}, "/MWEX"},
        {"both under the program folder", {"/MWEX/mwex.exe", mw + "/mwex.exe"}, "/MWEX"},
        {"program folder wins over shared folder",
         {mw + "/mwex.exe", sharedName + "/MWEX/mwex.exe"},
         mw},
        {"inside the shared folder", {sharedName + mw + "/mwex.exe"}, sharedName + mw},
        {"both inside the shared folder",
         {sharedName + mw + "/mwex.exe", sharedName + "/MWEX/mwex.exe"},
         sharedName + "/MWEX"},
        {"letter case ignored", {"/mwex/MWEX.EXE"}, "/MWEX", "/mwex/MWEX.EXE"},
    };
    for (const MwexCase& c : cases) {
        ShellWorld w;
        for (const QString& exe : c.executables)
            writeBytes(w.program + exe, "MZ");
        // The language file of the folder found decides the button.
        for (const QString& exe : c.executables) {
            // Only the expected folder gets a "Hiragana" file, while the program folder keeps the
            // "Kanji" one from the world. A visible SpeedButton11 thus proves which file was read.
            // The name mwex.INI differs in case from the MWEx.ini in KANA, so the reading has to
            // ignore letter case too.
            if (exe.left(exe.lastIndexOf('/')).compare(c.expectedMW, Qt::CaseInsensitive) == 0)
                writeBytes(QFileInfo(w.program + exe).path() + "/mwex.INI", "Hiragana");
        }
        w.start();
        const gallerio::FolderRoles& v = w.F().vars;
        EXPECT_EQ(v.MW, c.expectedMW) << c.name;
        // MW keeps the candidate's spelling and MWEXEXE the one found on disk. In the last case MW
        // is "/MWEX" while MWEXEXE ends in "/mwex/MWEX.EXE".
        const QString exe = c.exeOnDisk.isEmpty() ? c.expectedMW + "/mwex.exe" : c.exeOnDisk;
        EXPECT_EQ(v.MWEXEXE, w.program + exe) << c.name;
        EXPECT_EQ(v.KANA, w.program + c.expectedMW + "/MWEx.ini") << c.name;
        EXPECT_EQ(w.F().SpeedButton11->isVisible(), !c.expectedMW.isEmpty()) << c.name;
        EXPECT_TRUE(w.errors().empty()) << c.name;
    }
}

TEST(Startup, DateMemoNameComesFromTheClockAndItsShortFormat)
{
    // Slashes of the format turn into underscores, since a file name cannot hold them, other
    // separators stay, and a time part is left out. With the world's date, "yyyy/MM/dd HH:mm"
    // gives 2020_03_17.
    const std::vector<std::pair<QString, QString>> cases = {
        {"yyyy/MM/dd", "/2020_03_17.txt"},
        {"yyyy-MM-dd", "/2020-03-17.txt"},
        {"yyyy/MM/dd HH:mm", "/2020_03_17.txt"},
    };
    for (const auto& [format, dnow] : cases) {
        ShellWorld w;
        w.fake.clock.format = format;
        // DNOW carries a leading slash and file() adds its own, so the first character is cut off
        // here. The memo is written with a UTF-8 mark and CR LF, and the pane must show neither
        // the mark nor the CR.
        w.file(w.shared, dnow.mid(1), memoFile("きょう\r\n"));
        w.start();
        EXPECT_EQ(w.F().works().memo().DNOW, dnow) << format.toStdString();
        EXPECT_EQ(w.F().works().memo().BKF, w.shared + dnow) << format.toStdString();
        EXPECT_EQ(w.pane(), QStringLiteral("きょう\n")) << format.toStdString();
        EXPECT_EQ(w.F().MonthCalendar1->selectedDate(), QDate(2020, 3, 17));
    }
}

struct BarButton {
    QToolButton* button;
    QWidget* parent;
    QRect geometry;
    const char* caption;
    const char* hint;
};

TEST(MainWindow, BarButtonsKeepTheirPlacesCaptionsAndHints)
{
    ShellWorld w;
    w.start();
    gallerio::TForm1& f = w.F();
    // The offscreen screen (800 x 600) is smaller than the design, which the window takes on a
    // screen with room.
    EXPECT_EQ(f.size(), QSize(817, 606).boundedTo(f.minimumSize()));
    // A larger minimum makes the window grow at once, even beyond the screen. The places checked
    // below hold for this design size.
    f.setMinimumSize(817, 606);
    EXPECT_EQ(f.size(), QSize(817, 606));
    EXPECT_EQ(windowColour(&f), vcl::clNavy);
    // The table has to be built after the resize, because the place of SpeedButton8 is computed
    // from the present width of Panel1: it sticks to the right edge. SpeedButton10 and
    // SpeedButton11 share one rectangle, as normally just one of them is shown.
    const std::vector<BarButton> buttons = {
        {f.SpeedButton6, f.Panel8, {4, 5, 97, 60}, "みんなの作品", "【みんなのLOGO】の作品"},
        {f.SpeedButton7, f.Panel9, {5, 6, 97, 60}, "わたしの作品", "【わたしのLOGO】の作品"},
        {f.SpeedButton1, f.Panel1, {333, 6, 90, 60}, "ひらく", "えらんだ作品を開く"},
        {f.SpeedButton2,
         f.Panel1,
         {431, 6, 90, 60},
         "新しくつくる",
         "マイクロワールドEXで作品をつくる"},
        {f.SpeedButton5,
         f.Panel1,
         {529, 6, 90, 60},
         "フォルダ",
         "【みんなのLOGO】フォルダをひらく"},
        {f.SpeedButton10, f.Panel1, {625, 0, 47, 67}, "", "漢字メニュー"},
        {f.SpeedButton11, f.Panel1, {625, 0, 47, 67}, "", "ひらがなメニュー"},
        {f.SpeedButton8,
         f.Panel1,
         {f.Panel1->width() - 57, 0, 57, 72},
         "画面保存",
         "５秒後に画面を切り取り保存"},
    };
    for (const BarButton& b : buttons) {
        EXPECT_EQ(b.button->parentWidget(), b.parent) << b.caption;
        EXPECT_EQ(b.button->geometry(), b.geometry) << b.caption;
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.caption));
        EXPECT_EQ(b.button->toolTip(), QString::fromUtf8(b.hint));
    }
    EXPECT_EQ(f.Panel8->geometry(), QRect(0, 0, 104, 72));
    EXPECT_EQ(f.Panel9->geometry(), QRect(208, 0, 104, 72));
    EXPECT_EQ(f.ListBox1->toolTip(), QStringLiteral("ダブルクリックでひらく"));
}

// The bar's pictures are drawn when first painted, once; a disabled button (the language buttons
// on a DVD) still shows its picture greyed as the style greys any icon.
TEST(ButtonPictures, AreDrawnOnceWhenFirstAskedForAndGreyedWhenDisabled)
{
    int draws = 0;
    // The picture to compare with is made outside the lambda, so it does not count as a draw.
    const QImage kanji = gallerio::buttonPicture(gallerio::ButtonPicture::KanjiMenu).toImage();
    QIcon icon = gallerio::drawnIcon([&] {
        ++draws;
        return gallerio::buttonPicture(gallerio::ButtonPicture::KanjiMenu);
    });
    EXPECT_EQ(icon.actualSize(QSize(32, 32)), QSize(32, 32));
    EXPECT_EQ(icon.actualSize(QSize(64, 64)), QSize(32, 32)) << "never enlarged";
    // Asking for sizes must not cause a draw, or laying out the bar would already pay for the
    // pictures.
    EXPECT_EQ(draws, 0);

    const QPixmap normal = icon.pixmap(QSize(32, 32));
    EXPECT_EQ(normal.toImage(), kanji);
    QStyleOption option;
    option.palette = QGuiApplication::palette();
    // The expected grey picture is made by the running style from the normal one, so the test does
    // not depend on how a certain style greys its icons.
    const QImage greyed =
        QApplication::style()->generatedIconPixmap(QIcon::Disabled, normal, &option).toImage();
    EXPECT_EQ(icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage(), greyed);
    EXPECT_NE(greyed, kanji);
    EXPECT_EQ(icon.pixmap(QSize(16, 16)).size(), QSize(16, 16));
    // Three pictures were asked for by now: normal, disabled and 16 pixels wide. All of them come
    // from the single drawing made for the first.
    EXPECT_EQ(draws, 1);
}

// The window is on screen while the start-up steps run and let the message loop go: a click or a
// close waiting then is dropped, not run against folders that are not set yet. The same click
// after start-up switches to the personal folder.
TEST(Startup, AClickOrACloseWaitingDuringTheStepsIsDropped)
{
    ShellWorld w;
    w.work(w.shared, "abc.mwx");
    w.form1 = std::make_unique<gallerio::TForm1>(w.fake.services);
    QToolButton* mine = w.F().SpeedButton7;
    // The events are posted, not sent as QTest::mouseClick would do, so they wait in the queue
    // until something runs the message loop. The queue owns and deletes them. The press names the
    // left button as held and the release names none, as with a real mouse.
    const auto postClick = [mine] {
        const QPointF at = QRectF(mine->rect()).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QCoreApplication::postEvent(
                mine,
                new QMouseEvent(type, at, mine->mapToGlobal(at), Qt::LeftButton,
                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                Qt::NoModifier));
        }
    };
    postClick();
    // The close is queued behind the click, so both are pending when show() runs the steps.
    QMetaObject::invokeMethod(w.form1.get(), &QWidget::close, Qt::QueuedConnection);
    w.form1->show();
    EXPECT_TRUE(w.F().startupFinished());
    // Whatever show() left in the queue is delivered now. A click that was merely postponed would
    // switch the folder here and fail the next check.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.F().works().KIJUNDIRNOW(), w.shared);
    EXPECT_TRUE(w.F().isVisible()) << "a close asked for during the steps is dropped";

    // This second click has to work; otherwise the first part could pass just because the posted
    // events were badly formed.
    postClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.F().works().KIJUNDIRNOW(), w.personal);
}

TEST(MainWindow, CaptionIsEmptyUntilStartUp)
{
    // The form is built but never shown. Start-up hangs on show(), so what is checked here is the
    // state the constructor leaves.
    testing_support::FakeServices fake;
    gallerio::TForm1 form(fake.services);
    EXPECT_EQ(form.windowTitle(), QString());
    EXPECT_EQ(form.pos(), QPoint(0, 0));
    EXPECT_EQ(form.Memo2->toolTip(), QStringLiteral("メモ"));
}

TEST(Startup, InitialViewShowsTheSharedFolderMarks)
{
    ShellWorld w;
    w.start();
    gallerio::TForm1& f = w.F();
    // Panel8 holds the button of the shared folder and Panel9 that of the personal one; the cream
    // colour marks the folder in view.
    EXPECT_EQ(windowColour(f.Panel8), vcl::clCream);
    EXPECT_EQ(windowColour(f.Panel9), vcl::cl3DLight);
    EXPECT_TRUE(f.SpeedButton4->isVisible());
    EXPECT_FALSE(f.SpeedButton3->isVisible());
    EXPECT_EQ(f.SpeedButton4->text(), QStringLiteral("わたしへコピー"));
    EXPECT_EQ(f.SpeedButton4->toolTip(),
              QStringLiteral("【みんなのLOGO】から【わたしのLOGO】へコピー"));
    EXPECT_EQ(f.SpeedButton3->text(), QStringLiteral("みんなへコピー"));
    EXPECT_EQ(f.SpeedButton3->toolTip(),
              QStringLiteral("【わたしのLOGO】から【みんなのLOGO】へコピー"));
    EXPECT_EQ(f.SpeedButton5->toolTip(), QStringLiteral("【みんなのLOGO】フォルダをひらく"));
    EXPECT_EQ(w.hint(), QStringLiteral("日にちのメモ"));
    EXPECT_EQ(f.works().memo().tag, gallerio::DateMemo);
    // MNOW is the memo name of the selected work, and an empty folder has none. With A.mwx
    // selected it would be "/A.txt".
    EXPECT_EQ(f.works().memo().MNOW, QString());
    EXPECT_EQ(f.works().ListBox1Tag(), gallerio::SharedFolder);
    EXPECT_FALSE(f.works().RFLG());
}

TEST(Startup, EmptySharedFolderKeepsTodaysDateMemo)
{
    ShellWorld w;
    w.file(w.shared, "2020_03_17.txt", memoFile("きょうのメモ\r\n"));
    // Yesterday's memo is there to be passed over: the pane must follow the clock's date and not
    // just take a memo file it finds. Neither text file counts as a work, so the list stays empty.
    w.file(w.shared, "2020_03_16.txt", memoFile("きのう\r\n"));
    w.start();
    EXPECT_EQ(w.list()->count(), 0);
    EXPECT_EQ(w.list()->itemIndex(), -1);
    EXPECT_EQ(w.F().works().memo().tag, gallerio::DateMemo);
    EXPECT_EQ(w.hint(), QStringLiteral("日にちのメモ"));
    EXPECT_EQ(w.pane(), QStringLiteral("きょうのメモ\n"));
}

TEST(Startup, SharedFolderWithWorksSelectsTheFirst)
{
    ShellWorld w;
    w.work(w.shared, "b.mwx");
    w.work(w.shared, "A.mwx");
    w.file(w.shared, "A.txt", memoFile("えーの メモ\r\n"));
    // Today's memo exists as well, so the pane shows that the memo of the selected work takes
    // precedence over the date memo.
    w.file(w.shared, "2020_03_17.txt", memoFile("きょう\r\n"));
    w.start();
    EXPECT_EQ(w.items(), (QStringList{"A.mwx", "b.mwx"}));
    EXPECT_EQ(w.list()->itemIndex(), 0);
    EXPECT_EQ(w.F().focusWidget(), w.list());
    EXPECT_EQ(w.pane(), QStringLiteral("えーの メモ\n"));
    EXPECT_EQ(w.hint(), QStringLiteral("作品のメモ"));
    EXPECT_EQ(w.F().works().memo().tag, gallerio::WorkMemo);
    EXPECT_EQ(w.F().works().memo().MNOW, QStringLiteral("/A.txt"));
    EXPECT_EQ(w.F().works().memo().BKF, w.shared + "/A.txt");
    // Selecting a work also sets the name offered by the capture window: the work's folder and
    // base name with the ending .jpeg.
    EXPECT_EQ(w.form14->SavePictureDialog1.FileName, w.shared + "/A.jpeg");
}

// The start reads the shared works folder once, ahead, for all its steps: a work that another PC
// saves after that reading, before the folder is watched, is listed once the start is over.
TEST(Startup, AWorkSavedWhileTheStartReadsTheFolderIsListed)
{
    ShellWorld w;
    w.work(w.shared, "a.mwx");
    // Sets the access and modification times of the folder to the given number of seconds ago.
    // With 120 before the early reading and 60 after the new file, the change shows in the
    // folder's time however coarse the file system's clock is.
    const auto setTime = [&](time_t ago) {
        const timespec t[2] = {{::time(nullptr) - ago, 0}, {::time(nullptr) - ago, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(w.shared).constData(), t, 0), 0);
    };
    setTime(120);
    // The early reading needs the folder names, and no window exists yet to supply them, so they
    // are found separately from the same faked environment.
    gallerio::FolderRoles folders;
    folders.findFolders(w.fake.environment);
    std::promise<void> read;
    w.fake.files.lookUpAhead([&] {
        gallerio::FolderRoles::lookUpStart(folders, w.fake.files);
        read.set_value();
    });
    // The second work may be written only after the early reading is over. Without this wait that
    // reading could already contain b.mwx, and the test would pass without proving anything. The
    // wait also keeps the locals captured by reference alive while they are used.
    read.get_future().wait();
    w.work(w.shared, "b.mwx");
    setTime(60);
    w.start();
    EXPECT_EQ(w.items(), (QStringList{"a.mwx", "b.mwx"}));
    EXPECT_EQ(w.list()->itemIndex(), 0);
    EXPECT_EQ(w.pane(), QString());
}

// The window's first paint is its content: the list with the first work selected and that
// work's picture, never a half-way state (the date memo's picture, no selection) painted first.
TEST(Startup, FirstPaintShowsTheFirstWorkAndItsPicture)
{
    class FirstPaint : public QObject
    {
    public:
        FirstPaint(QWidget* picture, QWidget* list) : m_picture(picture), m_list(list) {}
        QImage picture;
        // -1 already means "nothing selected", so -2 stands for "not painted yet" and the two
        // cannot be confused.
        int row = -2; // the list's selection at its first paint
        bool painted = false;
        int neighboursAsked = -1; // decodes asked of the preview worker by the first paint
        gallerio::TForm1* form = nullptr;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && watched == m_picture && !painted) {
                painted = true;
                picture = form->Image4->picture();
                // A decode asked for too early might still be running on the worker. Waiting
                // inside the paint lets it finish and be counted, so a 0 really means that none
                // was asked for.
                form->previews().waitForPrefetch(5000);
                const gallerio::PreviewCache::Stats s = form->previews().stats();
                // Requests the worker declined are added, because they too would have been made
                // before the window was painted.
                neighboursAsked = s.workerDecodes + s.declined;
            }
            if (event->type() == QEvent::Paint && watched == m_list && row == -2)
                row = form->ListBox1->itemIndex();
            // The filter only watches: returning false lets the paint go on to the widget.
            return false;
        }

    private:
        QWidget* m_picture;
        QWidget* m_list;
    };
    ShellWorld w;
    w.work(w.shared, "a.mwx");
    w.work(w.shared, "b.mwx");
    writePicture(w.shared + "/a.bmp");
    writePicture(w.shared + "/b.bmp");
    // Today's picture, in another colour: shown first had the date memo been painted.
    QImage today(12, 9, QImage::Format_RGB32);
    today.fill(QColor(200, 20, 20));
    ASSERT_TRUE(today.save(w.shared + "/2020_03_17.bmp", "BMP"));
    // As start() does, with the spy in place before the window is shown.
    w.form1 = std::make_unique<gallerio::TForm1>(w.fake.services);
    w.form14 = std::make_unique<gallerio::TForm14>(w.fake.services, w.form1.get());
    w.form2 = std::make_unique<gallerio::TForm2>(w.fake.services, w.form1.get());
    w.form1->setWindows(w.form14.get(), w.form2.get());
    // The list paints on its viewport, so the viewport is watched and not the list itself. The
    // filters must be in place before show(), or the first paint would be missed.
    FirstPaint spy(w.F().Image4, w.F().ListBox1->viewport());
    spy.form = &w.F();
    w.F().Image4->installEventFilter(&spy);
    w.F().ListBox1->viewport()->installEventFilter(&spy);
    w.F().show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(spy.painted);
    ASSERT_FALSE(spy.picture.isNull());
    // The centre pixel is compared, whatever size the shown picture has. Green is the work's
    // picture from writePicture(); red would be today's.
    EXPECT_EQ(spy.picture.pixelColor(spy.picture.width() / 2, spy.picture.height() / 2),
              QColor(10, 200, 30));
    EXPECT_EQ(spy.row, 0);
    EXPECT_EQ(w.F().MonthCalendar1->selectedDate(), QDate(2020, 3, 17));
    // The neighbour's picture is decoded on the worker, but only once the window is painted.
    EXPECT_EQ(spy.neighboursAsked, 0);
    ASSERT_TRUE(w.F().previews().waitForPrefetch(5000));
    // The one decode is for b.bmp, the neighbour of the selected work. The picture of a.mwx is not
    // among the worker's decodes.
    EXPECT_EQ(w.F().previews().stats().workerDecodes, 1);
}

// What a killed run left while writing is swept at every start, but only once the window's
// content is painted: on a file server the sweep's listings would delay that paint.
TEST(Startup, LeftoversOfAKilledRunAreSweptAfterTheFirstPaint)
{
    class FirstPaint : public QObject
    {
    public:
        explicit FirstPaint(QStringList leftovers) : m_leftovers(std::move(leftovers)) {}
        QStringList presentAtFirstPaint;
        bool painted = false;

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The disk is looked at during the first paint only; later paints must not overwrite
            // what was found then.
            if (event->type() == QEvent::Paint && !painted) {
                painted = true;
                for (const QString& path : m_leftovers) {
                    if (QFileInfo::exists(path))
                        presentAtFirstPaint << path;
                }
            }
            return false;
        }

    private:
        QStringList m_leftovers;
    };
    // A child that ends at once and is waited for supplies a process number that was real and no
    // longer runs. _exit leaves without running the exit handlers or flushing the buffers the
    // child shares with the test.
    const pid_t ended = ::fork();
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    // The name carries the ended process and this machine, as that of a temporary file from a run
    // that was killed here.
    const QString name = QFile::decodeName(
        platform::temporaries::nameFor(ended, platform::writer_mark::thisMachine()));
    ShellWorld w;
    w.work(w.shared, "a.mwx");
    QDir().mkpath(w.personal);
    const QStringList leftovers{w.shared + "/" + name, w.personal + "/" + name};
    for (const QString& path : leftovers)
        writeBytes(path, "half a copy");
    w.form1 = std::make_unique<gallerio::TForm1>(w.fake.services);
    w.form14 = std::make_unique<gallerio::TForm14>(w.fake.services, w.form1.get());
    w.form2 = std::make_unique<gallerio::TForm2>(w.fake.services, w.form1.get());
    w.form1->setWindows(w.form14.get(), w.form2.get());
    FirstPaint spy(leftovers);
    w.F().ListBox1->viewport()->installEventFilter(&spy);
    w.F().show();
    // No message loop is run between show() and these checks, so both the first paint and the
    // sweep after it have to happen inside show().
    ASSERT_TRUE(spy.painted);
    EXPECT_EQ(spy.presentAtFirstPaint, leftovers);
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << qPrintable(path);
    EXPECT_EQ(w.items(), QStringList{"a.mwx"});
    EXPECT_TRUE(w.errors().empty());
}

// ---- Picture libraries ---------------------------------------------------------------------

TEST(Startup, PictureLibrariesAreRebuiltOneByOne)
{
    ShellWorld w;
    const QString g = w.program + "/Graphics";
    // Button: an index but no sheet: both rebuilt.
    writePicture(g + "/Button/b1.bmp");
    // An index without its sheet counts as incomplete, and the old index is replaced along with
    // it.
    writeBytes(g + "/Button/index.txt", "old index");
    // Illustrations: complete: untouched.
    writePicture(g + "/Illustrations/i1.bmp");
    // These texts are no real index or sheet, so any rebuilding would change them. That both files
    // exist is enough for the folder to be left alone.
    writeBytes(g + "/Illustrations/index.txt", "keep index");
    writeBytes(g + "/Illustrations/thumb.bmp", "keep thumb");
    // Landscape1: a damaged picture: reported, the others still run.
    writeBytes(g + "/Landscape1/bad.jpg", "not a jpeg at all");
    // Shape: nothing yet: built.
    writePicture(g + "/Shape/s1.bmp");
    writePicture(g + "/Shape/s2.bmp");
    w.work(w.shared, "abc.mwx");
    w.start();

    EXPECT_NE(readBytes(g + "/Button/index.txt"), QByteArray("old index"));
    EXPECT_TRUE(readBytes(g + "/Button/index.txt").contains("b1.bmp"));
    EXPECT_TRUE(readBytes(g + "/Button/thumb.bmp").startsWith("BM"));

    EXPECT_EQ(readBytes(g + "/Illustrations/index.txt"), QByteArray("keep index"));
    EXPECT_EQ(readBytes(g + "/Illustrations/thumb.bmp"), QByteArray("keep thumb"));
    // The logs also cover files that were written or removed on the way, which unchanged bytes in
    // the two files would not reveal.
    for (const QString& p : w.fake.files.writes + w.fake.files.removes)
        EXPECT_FALSE(p.contains("Illustrations")) << p.toStdString();

    // The damaged picture gives exactly one error, naming the file, and its folder gets no sheet.
    // Shape is still built, so a failure ends only its own library.
    ASSERT_EQ(w.errors().size(), 1u);
    EXPECT_TRUE(w.errors()[0].contains("bad.jpg")) << w.errors()[0].toStdString();
    EXPECT_FALSE(QFile::exists(g + "/Landscape1/thumb.bmp"));

    EXPECT_TRUE(readBytes(g + "/Shape/index.txt").contains("s2.bmp"));
    EXPECT_TRUE(QFile::exists(g + "/Shape/thumb.bmp"));

    // The rest of start-up ran.
    EXPECT_EQ(w.items(), QStringList{"abc.mwx"});
    EXPECT_EQ(w.list()->itemIndex(), 0);
    EXPECT_EQ(w.F().windowTitle(), w.shared);
    // An error in a library does not stop the start from finishing, unlike an unreadable language
    // file.
    EXPECT_TRUE(w.F().startupFinished());
}

// ---- The language file ---------------------------------------------------------------------

TEST(Startup, UnreadableLanguageFileSkipsTheLastSteps)
{
    enum class How { Missing, Locked, Folder };
    for (const How how : {How::Missing, How::Locked, How::Folder}) {
        ShellWorld w;
        const QString ini = w.program + "/MWEx.ini";
        // For Folder the file has to go as well, since no folder can be made where a file of that
        // name stands. Locked keeps the file and lets the fake refuse the reading.
        if (how != How::Locked)
            QFile::remove(ini);
        if (how == How::Folder)
            QDir().mkpath(ini);
        if (how == How::Locked)
            w.fake.files.readFailures << ini;
        w.work(w.shared, "abc.mwx");
        w.start();
        // An enum class cannot be printed as a number by itself. In a failure message 0 is
        // Missing, 1 Locked and 2 Folder.
        const int n = static_cast<int>(how);
        ASSERT_EQ(w.errors().size(), 1u) << n;
        EXPECT_TRUE(w.errors()[0].contains(ini)) << w.errors()[0].toStdString();
        EXPECT_FALSE(w.F().startupFinished()) << n;
        EXPECT_EQ(w.F().windowTitle(), QString()) << n;
        EXPECT_TRUE(w.F().SpeedButton10->isVisible()) << n;
        EXPECT_TRUE(w.F().SpeedButton11->isVisible()) << n;
        EXPECT_TRUE(w.F().SpeedButton10->isEnabled()) << n;
        EXPECT_TRUE(w.F().SpeedButton11->isEnabled()) << n;
        // The listing and the first work's selection came before and ran.
        EXPECT_EQ(w.list()->itemIndex(), 0) << n;
        EXPECT_TRUE(w.F().isVisible());
    }
}

struct LanguageCase {
    const char* name;
    QByteArray bytes;
    bool kanji;
};

TEST(Startup, LanguageFileDecidesTheVisibleButton)
{
    // The bytes climb in steps of 7 and wrap at 256, starting with 0, 7, 14. The very first one is
    // a NUL, which ends the text, and neighbouring bytes can never spell "Kanji" because its
    // letters are not 7 apart.
    QByteArray binary(10 * 1024 * 1024, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7) & 0xFF);
    // Each round adds two bytes, so 5 * 1024 * 1024 rounds give 10 MB before the word. A reader
    // that looked only at the start of the file would choose the wrong button.
    QByteArray bigShiftJis;
    for (int i = 0; i < 5 * 1024 * 1024; ++i)
        bigShiftJis += "\x81\x40";
    bigShiftJis += "Kanji";

    // The exact word "Kanji" anywhere in the decoded text chooses SpeedButton10; anything else,
    // even an empty file, chooses SpeedButton11. UTF-16 without a mark is read byte by byte, so
    // the zero after the K ends the text there. The NUL case passes its length, 4 + 1 + 5 = 10, as
    // the array would otherwise stop at the NUL.
    const std::vector<LanguageCase> cases = {
        {"Kanji", "Kanji", true},
        {"lower case", "kanji", false},
        {"empty", "", false},
        {"Hiragana", "Hiragana", false},
        {"both words", "Hiragana\r\nKanji\r\n", true},
        {"UTF-8 with mark", kUtf8Bom + "Kanji", true},
        {"UTF-16 LE with mark", QByteArray("\xFF\xFE") + utf16le("Kanji"), true},
        {"UTF-16 BE with mark", QByteArray::fromHex("FEFF004B0061006E006A0069"), true},
        {"UTF-16 LE without mark reads as K", utf16le("Kanji"), false},
        {"NUL ends the text", QByteArray("Hira\0Kanji", 10), false},
        {"10 MB binary", binary, false},
        {"10 MB of text, Kanji at the end", bigShiftJis, true},
    };
    for (const LanguageCase& c : cases) {
        ShellWorld w;
        writeBytes(w.program + "/MWEx.ini", c.bytes);
        w.start();
        EXPECT_TRUE(w.errors().empty()) << c.name;
        EXPECT_EQ(w.F().SpeedButton10->isVisible(), c.kanji) << c.name;
        EXPECT_EQ(w.F().SpeedButton11->isVisible(), !c.kanji) << c.name;
        EXPECT_EQ(w.F().windowTitle(), w.shared) << c.name;
        // Reading never writes the file.
        EXPECT_FALSE(w.fake.files.writes.contains(w.program + "/MWEx.ini")) << c.name;
    }
}

struct SwitchCase {
    const char* name;
    QByteArray initial;
    QByteArray hiragana; // after a click on SpeedButton10
    QByteArray kanji;    // after a click on SpeedButton11 then
};

TEST(MenuLanguage, SwitchWritesTheWordInTheEncodingRead)
{
    const QByteArray le("\xFF\xFE");
    // The word replaces the whole content: the line "Other=1" is gone after the first click. Only
    // the mark is kept, and with it the encoding, so the UTF-16 case gets its word in two-byte
    // units again.
    const std::vector<SwitchCase> cases = {
        {"no mark", "Kanji\r\nOther=1\r\n", "Hiragana", "Kanji"},
        {"UTF-8 mark", kUtf8Bom + "Kanji\r\n", kUtf8Bom + "Hiragana", kUtf8Bom + "Kanji"},
        {"UTF-16 LE mark", le + utf16le("Kanji"), le + utf16le("Hiragana"), le + utf16le("Kanji")},
    };
    for (const SwitchCase& c : cases) {
        ShellWorld w;
        const QString ini = w.program + "/MWEx.ini";
        writeBytes(ini, c.initial);
        w.start();
        ASSERT_TRUE(w.F().SpeedButton10->isVisible()) << c.name;

        // The visible button shows the present language and a click changes to the other.
        // SpeedButton10 therefore writes "Hiragana" and then gives its place to SpeedButton11.
        QTest::mouseClick(w.F().SpeedButton10, Qt::LeftButton);
        EXPECT_EQ(readBytes(ini), c.hiragana) << c.name;
        EXPECT_TRUE(w.F().SpeedButton11->isVisible()) << c.name;
        EXPECT_FALSE(w.F().SpeedButton10->isVisible()) << c.name;

        QTest::mouseClick(w.F().SpeedButton11, Qt::LeftButton);
        EXPECT_EQ(readBytes(ini), c.kanji) << c.name;
        EXPECT_TRUE(w.F().SpeedButton10->isVisible()) << c.name;
        EXPECT_FALSE(w.F().SpeedButton11->isVisible()) << c.name;

        // Each successful switch beeps once, so the two clicks leave two entries.
        EXPECT_EQ(w.fake.sound.beeps,
                  (std::vector<platform::SoundKind>{platform::SoundKind::Information,
                                                    platform::SoundKind::Information}))
            << c.name;
        EXPECT_TRUE(w.errors().empty()) << c.name;
    }
}

TEST(MenuLanguage, FailedWriteIsReportedAndChangesNothing)
{
    ShellWorld w;
    const QString ini = w.program + "/MWEx.ini";
    writeBytes(ini, "Kanji\r\nkeep=this\r\n");
    // Start-up only reads this file, so the failure set here stays unnoticed until the click, and
    // the single error comes from there.
    w.fake.files.writeFailures << ini;
    w.start();
    QTest::mouseClick(w.F().SpeedButton10, Qt::LeftButton);
    ASSERT_EQ(w.errors().size(), 1u);
    EXPECT_TRUE(w.errors()[0].contains(ini));
    // The second line must survive too: a failed write may not leave the file emptied or cut
    // short.
    EXPECT_EQ(readBytes(ini), QByteArray("Kanji\r\nkeep=this\r\n"));
    EXPECT_TRUE(w.F().SpeedButton10->isVisible());
    EXPECT_FALSE(w.F().SpeedButton11->isVisible());
}

TEST(MenuLanguage, UnreadFileIsWrittenInTheAnsiCodePage)
{
    ShellWorld w;
    const QString ini = w.program + "/MWEx.ini";
    QFile::remove(ini);
    w.start();
    ASSERT_EQ(w.errors().size(), 1u);
    // After the failed reading both buttons are visible in the same place. QTest delivers the
    // click to the widget named, whichever of them lies on top.
    QTest::mouseClick(w.F().SpeedButton11, Qt::LeftButton);
    // No encoding was read, so the word is written without a mark, and the missing file is created
    // by the write. The successful switch also ends the state with two visible buttons.
    EXPECT_EQ(readBytes(ini), QByteArray("Kanji"));
    EXPECT_TRUE(w.F().SpeedButton10->isVisible());
    EXPECT_FALSE(w.F().SpeedButton11->isVisible());
}

} // namespace
} // namespace shelltest
