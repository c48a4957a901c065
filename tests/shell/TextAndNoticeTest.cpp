// SPDX-License-Identifier: GPL-3.0-or-later
// The text helpers (Chikan, the shared text buffer), the notice window and the centring of dialogs
// over the main window.

#include "tests/shell/ShellWorld.h"

#include "launcher/shell/Centring.h"
#include "launcher/shell/TextBuffer.h"
#include "launcher/works/Chikan.h"
#include "platform/FileError.h"

#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QToolButton>
#include <gtest/gtest.h>

namespace shelltest
{
namespace
{

// ---- Chikan --------------------------------------------------------------------------------

struct ChikanCase {
    // S is the text, S1 the character looked for and S2 what takes its place; the test passes them
    // to Chikan in that order.
    QString S, S1, S2, expected;
};

// The result ends before the first blank, so a leading blank gives an empty string. An S1 that is
// empty or has two characters leaves the single slashes alone, though the cut still happens. S2
// may have another length: an empty one deletes the slashes, and "--" turns "a/b" into "a--b".
TEST(Chikan, CutsAtTheFirstBlankAndReplacesOneCharacter)
{
    const std::vector<ChikanCase> cases = {
        {"2020/03/17 17:31:07", "/", "_", "2020_03_17"},
        {"2020/03/17", "/", "_", "2020_03_17"},
        {" 2020/03/17", "/", "_", ""},
        {"2020/03/17 x", "//", "_", "2020/03/17"},
        {"2020/03/17", "", "_", "2020/03/17"},
        {"a/b/c", "/", "", "abc"},
        {"a/b", "/", "--", "a--b"},
        {"2020-03-17", "/", "_", "2020-03-17"},
        {"", "/", "_", ""},
        {"令和2/3/17", "/", "_", "令和2_3_17"},
    };
    for (const ChikanCase& c : cases)
        EXPECT_EQ(gallerio::Chikan(c.S, c.S1, c.S2), c.expected) << c.S.toStdString();
}

// ---- The shared text buffer ----------------------------------------------------------------

class TextBufferTest : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return temp.path() + "/" + name; }
    QTemporaryDir temp;
    testing_support::FakeFileSystem files;
    // Built from files, so it must stay declared below it: members are constructed in the order of
    // their declaration and destroyed in reverse.
    gallerio::TextBuffer buffer{files};
};

// The mark is stripped on load, yet the encoding it stood for carries over to a save under another
// name. The expected bytes are EF BB BF and then the five letters of Kanji, with no line break
// added.
TEST_F(TextBufferTest, Utf8MarkIsRememberedForTheNextSave)
{
    writeBytes(path("in.ini"), kUtf8Bom + "Kanji\r\n");
    EXPECT_EQ(buffer.BLOAD(path("in.ini")), QStringLiteral("Kanji\r\n"));
    buffer.BSAVE(path("out.ini"), "Kanji");
    EXPECT_EQ(readBytes(path("out.ini")), QByteArray::fromHex("EFBBBF4B616E6A69"));
}

TEST_F(TextBufferTest, NoMarkSavesInTheAnsiCodePageWithoutABreak)
{
    writeBytes(path("in.ini"), "Kanji\r\n");
    buffer.BLOAD(path("in.ini"));
    buffer.BSAVE(path("in.ini"), "Hiragana");
    EXPECT_EQ(readBytes(path("in.ini")), QByteArray("Hiragana"));
}

// Without a mark the bytes are not recognised as UTF-16. The text stops at the zero byte after K,
// and text() holds the same shortened string that BLOAD returned.
TEST_F(TextBufferTest, Utf16WithoutMarkEndsAtTheFirstZeroByte)
{
    // The length is given because the literal holds zero bytes; without it QByteArray would stop
    // at the first one and the file would hold only K.
    writeBytes(path("in.ini"), QByteArray("K\0a\0n\0j\0i\0", 10));
    EXPECT_EQ(buffer.BLOAD(path("in.ini")), QStringLiteral("K"));
    EXPECT_EQ(buffer.text(), QStringLiteral("K"));
}

TEST_F(TextBufferTest, EveryLineBreakBecomesCrLf)
{
    // A lone LF and a lone CR each count as a break, while CR LF together counts as one and stays
    // as it is. In the last case LF comes before CR, so the two are separate breaks and give an
    // empty line between a and b.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\rb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"a\n\rb", "a\r\n\r\nb"},
    };
    for (const auto& [bytes, text] : cases) {
        writeBytes(path("in.txt"), bytes);
        EXPECT_EQ(buffer.BLOAD(path("in.txt")), text) << bytes.toStdString();
    }
}

TEST_F(TextBufferTest, ShiftJisWithoutMarkIsReadAndWrittenBack)
{
    writeBytes(path("in.ini"), "\x8A\xBF\x8E\x9A"); // 漢字 in code page 932
    EXPECT_EQ(buffer.BLOAD(path("in.ini")), QStringLiteral("漢字"));
    buffer.BSAVE(path("out.ini"), QStringLiteral("ひらがな"));
    EXPECT_EQ(readBytes(path("out.ini")), QByteArray("\x82\xD0\x82\xE7\x82\xAA\x82\xC8"));
}

// With no load to remember an encoding from, the save falls back to code page 932. The LF is
// written as it stands, since breaks are changed on loading and not on saving. The emoji has no
// place in the code page and becomes a single question mark, although it takes two UTF-16 units in
// the QString.
TEST_F(TextBufferTest, SaveBeforeAnyLoadUsesTheAnsiCodePage)
{
    buffer.BSAVE(path("out.ini"), QStringLiteral("漢字\nX😀"));
    EXPECT_EQ(readBytes(path("out.ini")), QByteArray("\x8A\xBF\x8E\x9A\nX?"));
}

// The first load sets UTF-16 little endian with a mark. Neither a refused read nor a missing file
// may reset that, so the last save still writes 12 bytes: 2 for the mark and 2 for each of the
// five letters.
TEST_F(TextBufferTest, FailedLoadKeepsTheRememberedEncoding)
{
    writeBytes(path("le.ini"), QByteArray("\xFF\xFEK\0", 4));
    EXPECT_EQ(buffer.BLOAD(path("le.ini")), QStringLiteral("K"));
    files.readFailures << path("locked.ini");
    // The file does exist, so the first throw comes from the read failure set above and not from a
    // missing file.
    writeBytes(path("locked.ini"), "Hiragana");
    EXPECT_THROW(buffer.BLOAD(path("locked.ini")), platform::FileError);
    EXPECT_THROW(buffer.BLOAD(path("missing.ini")), platform::FileError);
    buffer.BSAVE(path("out.ini"), "Kanji");
    EXPECT_EQ(readBytes(path("out.ini")), QByteArray("\xFF\xFEK\0a\0n\0j\0i\0", 12));
}

TEST_F(TextBufferTest, FailedSaveLeavesTheFileWholeAndTheTextInTheBuffer)
{
    writeBytes(path("in.ini"), "Kanji");
    buffer.BLOAD(path("in.ini"));
    files.writeFailures << path("in.ini");
    EXPECT_THROW(buffer.BSAVE(path("in.ini"), "Hiragana"), platform::FileError);
    // The buffer already has the new text although the write failed, so after a failed save the
    // buffer and the file differ.
    EXPECT_EQ(buffer.text(), QStringLiteral("Hiragana"));
    EXPECT_EQ(readBytes(path("in.ini")), QByteArray("Kanji"));
}

// ---- The notice ----------------------------------------------------------------------------

class NoticeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w.start();
        // No real 2.5 second waits in the tests; long enough for MATE to see the window painted.
        w.form2->Timer1.setInterval(400);
    }
    gallerio::TForm2& notice() { return *w.form2; }
    ShellWorld w;
};

// The window's width is the first label's width plus 200; the second line has no part in it. The
// second call uses a longer first line to show that the width is worked out anew for each notice.
TEST_F(NoticeTest, WidthFollowsTheFirstLineAndTheWarningBeepSounds)
{
    w.F().MATE(QStringLiteral("終了処理中"), QStringLiteral("--- しばらくお待ちください ---"));
    EXPECT_EQ(w.fake.sound.beeps.back(), platform::SoundKind::Warning);
    EXPECT_EQ(notice().Label1->text(), QStringLiteral("終了処理中"));
    EXPECT_EQ(notice().Label2->text(), QStringLiteral("--- しばらくお待ちください ---"));
    EXPECT_TRUE(notice().isVisible());
    const int first = notice().Label1->width();
    EXPECT_EQ(first, notice().Label1->sizeHint().width());
    EXPECT_EQ(notice().width(), first + 200);

    // Calls the timer's handler directly, so the second notice need not wait for the interval to
    // pass.
    notice().Timer1Timer();
    w.F().MATE(QStringLiteral("とても ながい おしらせの いちぎょうめ です"), "x");
    EXPECT_GT(notice().Label1->width(), first);
    EXPECT_EQ(notice().width(), notice().Label1->width() + 200);
}

TEST_F(NoticeTest, CursorIsHiddenWhileShownAndShownAgainByTheTimer)
{
    w.F().MATE("a", "b");
    // The fake's count goes from 0 to 1 here and must be back at 0 once the notice has gone, so
    // each hide is matched by one show.
    EXPECT_EQ(w.fake.cursor.hidden, 1);
    EXPECT_TRUE(notice().Timer1.isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice().isVisible(); }, 2000));
    EXPECT_EQ(w.fake.cursor.hidden, 0);
    // The timer must stop after it has fired; left running, it would call its handler again with
    // no notice on show.
    EXPECT_FALSE(notice().Timer1.isActive());
}

TEST_F(NoticeTest, FirstShowIsCentredOverTheMainWindowAndLaterShowsKeepThePlace)
{
    placeFrame(&w.F(), QRect(101, 50, 821, 611));
    ASSERT_EQ(w.F().frameGeometry(), QRect(101, 50, 821, 611));
    w.F().MATE(QStringLiteral("終了処理中"), "b");
    const QSize size = notice().frameGeometry().size();
    // Half the spare room goes on each side, and the integer division drops any fraction. With the
    // height of 84 checked below, y is 50 + (611 - 84) / 2 = 50 + 263 = 313.
    const QPoint first(101 + (821 - size.width()) / 2, 50 + (611 - size.height()) / 2);
    EXPECT_EQ(notice().pos(), first);
    EXPECT_EQ(size.height(), 84);

    notice().Timer1Timer();
    // The main window moves between the two notices. A notice centred afresh would follow it, but
    // the second one has to appear at the first place.
    w.F().move(300, 200);
    w.F().MATE(QStringLiteral("終了処理中"), "b");
    EXPECT_EQ(notice().pos(), first);
}

// The main window is so far up and left that a centred notice would fall outside the desktop, so
// it is moved to the desktop's top-left corner. The bounds are those of the whole virtual desktop.
TEST_F(NoticeTest, FirstPlaceIsKeptOnTheDesktop)
{
    w.F().move(-700, -500);
    w.F().MATE("a", "b");
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_EQ(notice().pos(), desktop.topLeft());
}

TEST(CopyNotice, ACopyThatEndsWellIsSaidBrieflyAndPassesByItself)
{
    ShellWorld w;
    // The work has to be there before start(). NoticeTest calls start() in its SetUp, so this test
    // builds a world of its own.
    w.work(w.shared, "abc.mwx");
    w.start();
    w.form2->Timer1.setInterval(400);
    gallerio::TForm2& notice = *w.form2;
    w.click(0);
    QTest::mouseClick(w.F().SpeedButton4, Qt::LeftButton);
    ASSERT_EQ(w.fake.copier.requests.size(), 5u);
    EXPECT_TRUE(notice.isVisible());
    EXPECT_EQ(notice.Label1->text(), QStringLiteral("コピーしました"));
    EXPECT_EQ(notice.Label2->text(), QStringLiteral("abc を 【わたしのLOGO】 へ"));
    EXPECT_EQ(notice.width(), notice.Label1->width() + 200);
    EXPECT_EQ(w.fake.sound.beeps.back(), platform::SoundKind::Information);
    // The pupil goes on working: the cursor stays, and no click is needed.
    EXPECT_EQ(w.fake.cursor.hidden, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice.isVisible(); }, 2000));
    // This notice never hid the cursor, so the timer that ends it must leave the count alone too.
    EXPECT_EQ(w.fake.cursor.hidden, 0);

    // A cancel or a failure has had its own word: no notice.
    for (const bool cancelled : {true, false}) {
        // The first pass gives {true, 0}, a cancel, and the second {false, 1}, a failure.
        w.fake.copier.outcome = platform::CopyOutcome{cancelled, cancelled ? 0 : 1};
        QTest::mouseClick(w.F().SpeedButton4, Qt::LeftButton);
        EXPECT_FALSE(notice.isVisible()) << cancelled;
    }
    // The question answered with キャンセル copies nothing and says nothing.
    w.fake.copier.outcome = {};
    w.fake.dialogs.confirmAnswers = {false};
    QTest::mouseClick(w.F().SpeedButton4, Qt::LeftButton);
    EXPECT_FALSE(notice.isVisible());
}

TEST_F(NoticeTest, ClosingTheMainWindowShowsTheExitNotice)
{
    w.F().close();
    EXPECT_TRUE(notice().isVisible());
    EXPECT_EQ(notice().Label1->text(), QStringLiteral("終了処理中"));
    EXPECT_EQ(notice().Label2->text(), QStringLiteral("--- しばらくお待ちください ---"));
    EXPECT_EQ(w.fake.sound.beeps.back(), platform::SoundKind::Warning);
}

// ---- Dialog centring -----------------------------------------------------------------------

class CentringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        w.start();
        placeFrame(&w.F(), QRect(100, 50, 833, 645));
        // The fixed positions expected in the tests below are worked out from these bounds. A
        // failed ASSERT in SetUp keeps the test body from running on wrong ones.
        ASSERT_EQ(w.F().frameGeometry(), QRect(100, 50, 833, 645));
    }
    ShellWorld w;
};

// The 2 pixel frame makes the dialog 300 x 150 outside, so x is 100 + (833 - 300) / 2 = 366 and y
// is 50 + (645 - 150) / 2 = 297. The place set before show() is overridden.
TEST_F(CentringTest, DialogIsCentredOverTheMainWindow)
{
    QDialog dialog;
    dialog.setFixedSize(296, 146);
    dialog.move(3, 4);
    dialog.show();
    ASSERT_EQ(dialog.frameGeometry().size(), QSize(300, 150));
    EXPECT_EQ(dialog.pos(), QPoint(366, 297));
    EXPECT_EQ(dialog.frameGeometry().topLeft(), QPoint(366, 297));
}

// Centred as ever, then moved the least to stand wholly on the screen; one larger than the screen
// keeps its top-left corner on it.
TEST_F(CentringTest, DialogIsKeptOnTheScreen)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        QRect main;      // the main window's outer bounds
        QSize dialog;    // the dialog's outer size
        QPoint expected; // its outer top-left
    };
    // In the first case x would be (700 - 1022) / 2 = -161 and is raised to 0, while y stays at
    // (500 - 400) / 2 = 50. In the second the dialog would stick out to the right and below, so it
    // is moved back until its edges meet the area's. QRect's right() and bottom() are the last
    // pixels inside, hence the + 1.
    const Case cases[] = {
        {"wider than the main window at the left edge", QRect(0, 0, 700, 500), QSize(1022, 400),
         QPoint(0, 50)},
        {"past the right and bottom edges",
         QRect(area.right() - 300, area.bottom() - 200, 400, 300), QSize(300, 150),
         QPoint(area.right() + 1 - 300, area.bottom() + 1 - 150)},
        {"larger than the screen", QRect(100, 50, 833, 645), area.size() + QSize(130, 246),
         area.topLeft()},
    };
    w.F().setMinimumSize(1, 1); // placed by the test, whatever the screen
    for (const Case& c : cases) {
        placeFrame(&w.F(), c.main);
        ASSERT_EQ(w.F().frameGeometry(), c.main) << c.name;
        QDialog dialog;
        dialog.setFixedSize(c.dialog - QSize(4, 4)); // the offscreen frame adds 2 on each side
        dialog.show();
        ASSERT_EQ(dialog.frameGeometry().size(), c.dialog) << c.name;
        EXPECT_EQ(dialog.frameGeometry().topLeft(), c.expected) << c.name;
    }

    // A negative difference is rounded towards zero: -101 / 2 gives -50 and -201 / 2 gives -100.
    EXPECT_EQ(gallerio::centredOver(QRect(0, 0, 100, 100), QSize(201, 301)), QPoint(-50, -100));
    // Each axis is handled by itself: x goes from -102 to 0, while y fits and stays at 53. In the
    // next check both are pulled back, to 1093 - 300 = 793 and 614 - 150 = 464.
    EXPECT_EQ(gallerio::keptInside(QRect(-102, 53, 1022, 500), QRect(0, 0, 1093, 614)),
              QPoint(0, 53));
    EXPECT_EQ(gallerio::keptInside(QRect(900, 500, 300, 150), QRect(0, 0, 1093, 614)),
              QPoint(793, 464));
}

TEST_F(CentringTest, MessageBoxIsCentredWithItsOwnSize)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("エラー"),
                    QStringLiteral("ファイルを開けません。"));
    box.show();
    // The box takes its size from its text and font, so the expected place is worked out from the
    // size it really has.
    const QSize size = box.frameGeometry().size();
    EXPECT_EQ(box.pos(), QPoint(100 + (833 - size.width()) / 2, 50 + (645 - size.height()) / 2));
}

TEST_F(CentringTest, MinimisedMainWindowCentresOverItsRestoredBounds)
{
    w.F().showMinimized();
    QDialog dialog;
    dialog.setFixedSize(296, 146);
    dialog.show();
    EXPECT_EQ(dialog.frameGeometry().topLeft(), QPoint(366, 297));
}

TEST_F(CentringTest, FileDialogIsCentred)
{
    QFileDialog dialog(nullptr, QString(), w.temp.path());
    // Qt's own dialog is a widget whose frame can be measured and moved; a native one would be
    // drawn by the platform.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.show();
    const QRect frame = dialog.frameGeometry();
    const QPoint centred(100 + (833 - frame.width()) / 2, 50 + (645 - frame.height()) / 2);
    EXPECT_EQ(frame.topLeft(),
              gallerio::keptInside(QRect(centred, frame.size()),
                                   QGuiApplication::primaryScreen()->availableGeometry()));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame));
}

// Neither the move by hand nor the hide sets off a centring; only the next show does. With the
// main window at 0, 0 that gives (833 - 300) / 2 = 266 and (645 - 150) / 2 = 247.
TEST_F(CentringTest, HiddenDialogIsNotMovedAndEachShowCentresAgain)
{
    QDialog dialog;
    dialog.setFixedSize(296, 146);
    dialog.show();
    dialog.move(10, 10);
    dialog.hide();
    EXPECT_EQ(dialog.pos(), QPoint(10, 10));
    w.F().move(0, 0);
    dialog.show();
    EXPECT_EQ(dialog.pos(), QPoint(266, 247));
}

TEST_F(CentringTest, ProgramsOwnWindowsAreNotMoved)
{
    w.form14->setGeometry(7, 9, 200, 100);
    w.form14->show();
    EXPECT_EQ(w.form14->pos(), QPoint(7, 9));
    w.form14->hide();

    // The notice keeps the place of its first show, wherever the main window went meanwhile.
    w.form2->Timer1.setInterval(400);
    w.F().MATE("a", "b");
    const QPoint first = w.form2->pos();
    w.form2->Timer1Timer();
    // The shift of 5 pixels tells keeping the present place apart from going back to the first
    // computed one.
    w.form2->move(first + QPoint(5, 5));
    w.F().MATE("a", "b");
    EXPECT_EQ(w.form2->pos(), first + QPoint(5, 5));
}

// The world is held by pointer so that it can be destroyed halfway through the test. A dialog
// shown afterwards must stay where it was put, as there is no main window left to centre over.
TEST(Centring, HookGoesWithTheMainWindow)
{
    auto w = std::make_unique<ShellWorld>();
    w->start();
    placeFrame(&w->F(), QRect(100, 50, 833, 645));
    w.reset();
    QDialog dialog;
    dialog.setFixedSize(300, 150);
    dialog.move(3, 4);
    dialog.show();
    EXPECT_EQ(dialog.pos(), QPoint(3, 4));
}

} // namespace
} // namespace shelltest
