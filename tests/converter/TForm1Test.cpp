// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/TForm1.h"
#include "converter/DirectoryListBox.h"
#include "portable/TextCodec.h"
#include "tests/support/Fakes.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

using testing_support::readBytes;
using testing_support::writeBytes;

namespace
{

// Drives the converter window on real pages in a temporary folder and checks both what the user
// sees and what ends up on disk. A test writes its pages first and then calls open(), because the
// form reads and selects the folder's files as it opens. The tests call the form's handlers
// directly, then compare the list rows, hints and button caption, the bytes read back, and the
// dialogs, beeps and start requests that the fake services recorded.
const QString kRest = QStringLiteral("Shift_JIS \u2192 UTF-8");

// Only the declared charset varies; the bytes are CP932 whatever the label says, so "x-sjis" gives
// the same body as "Shift_JIS". The Japanese text makes the conversion change the body bytes, and
// the bare \n line ends let a test see them become \r\n.
QByteArray sjisPage(const char* value)
{
    return portable::encodeCp932(
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">\n"
                       "<p>こんにちは</p>\n")
            .arg(QLatin1String(value)));
}

// Keeps row order, so comparing the result with a QStringList checks the sorting as well as the
// names.
QStringList texts(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Tells whether a path still leads to the same file on disk. encodeName() turns the QString into
// the bytes stat() expects; a path that cannot be examined gives 0.
ino_t inode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

int selectedCount(const QListWidget* list)
{
    int n = 0;
    for (int i = 0; i < list->count(); ++i)
        n += list->item(i)->isSelected() ? 1 : 0;
    return n;
}

// Gives each test a fresh folder, fresh fakes and no window yet, since GoogleTest builds a new
// fixture object per test. A form exists only after open(), which lets a test prepare the folder
// first.
class RecodioWindow : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) { writeBytes(path(name), bytes); }

    // An empty folder argument stands for the temporary folder. The reference stays valid until
    // m_form is replaced by another call or the fixture ends.
    recodio::TForm1& open(const QString& folder = {})
    {
        m_form = std::make_unique<recodio::TForm1>(m_fakes.services,
                                                   folder.isEmpty() ? m_dir.path() : folder);
        m_form->show();
        return *m_form;
    }

    // Members are destroyed in reverse order, so the form goes first, while the services it was
    // given and its folder still exist. Moving m_form above them would break that.
    QTemporaryDir m_dir;
    testing_support::FakeServices m_fakes;
    std::unique_ptr<recodio::TForm1> m_form;
};

// Five files are written and three listed: notes.txt fails on its extension and .hidden.html on
// its leading dot, while INDEX.HTM shows that upper case still matches.
TEST_F(RecodioWindow, StartsInItsFolderWithEveryHtmlFileSelected)
{
    write("page.htm", "a");
    write("page.html", "b");
    write("INDEX.HTM", "c");
    write("notes.txt", "d");
    write(".hidden.html", "e");
    recodio::TForm1& form = open();

    EXPECT_EQ(form.windowTitle(),
              QStringLiteral("html ファイルを\u3000Shift_JIS \u2192 UTF-8\u3000 に変換します。"));
    EXPECT_EQ(form.KIJUNDIR, QDir(m_dir.path()).absolutePath());
    EXPECT_EQ(texts(form.FileListBox1), (QStringList{"INDEX.HTM", "page.htm", "page.html"}));
    EXPECT_EQ(selectedCount(form.FileListBox1), 3);
    EXPECT_EQ(form.FileListBox1->toolTip(), QStringLiteral("3個のHTMLファイル"));
    EXPECT_EQ(form.ListBox9->toolTip(), QStringLiteral("まだ変換していません"));
    EXPECT_EQ(form.SpeedButton1->text(), kRest);
    EXPECT_FALSE(form.Timer1->isActive());
    EXPECT_EQ(form.DriveComboBox1->currentText().isEmpty(), false);
}

TEST_F(RecodioWindow, FolderChangeRereadsSelectsAllAndClearsTheLog)
{
    write("top.htm", sjisPage("Shift_JIS"));
    write("sub/one.htm", "1");
    write("sub/two.html", "2");
    recodio::TForm1& form = open();
    form.SpeedButton1Click();
    ASSERT_EQ(form.ListBox9->count(), 1);

    // Open "sub" in the folder list as a double click does.
    int subRow = -1;
    for (int i = 0; i < form.DirectoryListBox1->count(); ++i) {
        if (form.DirectoryListBox1->item(i)->text().trimmed() == QLatin1String("sub"))
            subRow = i;
    }
    ASSERT_GE(subRow, 0);
    form.DirectoryListBox1->openRow(subRow);

    EXPECT_EQ(form.KIJUNDIR, path("sub"));
    EXPECT_EQ(texts(form.FileListBox1), (QStringList{"one.htm", "two.html"}));
    EXPECT_EQ(selectedCount(form.FileListBox1), 2);
    EXPECT_EQ(form.FileListBox1->toolTip(), QStringLiteral("2個のHTMLファイル"));
    EXPECT_EQ(form.ListBox9->count(), 0);
    // The log's hint keeps the last batch's count.
    EXPECT_EQ(form.ListBox9->toolTip(), QStringLiteral("1個を変換"));

    // Back up through the chain of parent folders, again with everything selected.
    form.FileListBox1->clearSelection();
    // The selection was emptied just above, so the one selected file counted below shows that the
    // folder change selects again.
    form.DirectoryListBox1->setDirectory(m_dir.path());
    EXPECT_EQ(texts(form.FileListBox1), QStringList{"top.htm"});
    EXPECT_EQ(selectedCount(form.FileListBox1), 1);
}

// Whatever waits in the queue (here a queued call, as a click on 変換 would be) runs only after
// the folder change has selected the new folder's files, never between the reading and the
// selecting.
TEST_F(RecodioWindow, NothingRunsInTheMiddleOfAFolderChange)
{
    write("sub/one.htm", "1");
    write("sub/two.html", "2");
    recodio::TForm1& form = open();
    // selectedCount() cannot return -1, so this value means "not run yet" and differs from a run
    // that found 0 selected.
    int seen = -1;
    QString folderSeen;
    // A queued call waits until events are processed, even on the same thread. It writes to locals
    // by reference, so it has to be delivered before the test returns.
    QMetaObject::invokeMethod(
        &form,
        [&] {
            seen = selectedCount(form.FileListBox1);
            folderSeen = form.KIJUNDIR;
        },
        Qt::QueuedConnection);
    // setDirectory() does its whole work before returning. If it processed events on the way, the
    // queued call would run here and seen would no longer be -1.
    form.DirectoryListBox1->setDirectory(path("sub"));
    EXPECT_EQ(seen, -1) << "ran in the middle, with " << seen << " selected";
    QCoreApplication::processEvents();
    EXPECT_EQ(folderSeen, path("sub"));
    EXPECT_EQ(seen, 2);
}

// A drive change shows that volume's folder (its root the first time) and, back on the first
// volume, the folder last shown there.
TEST_F(RecodioWindow, DriveChangeGoesToTheVolumeAndBack)
{
    write("a.htm", "x");
    recodio::TForm1& form = open();
    const QString home = form.KIJUNDIR;
    const int first = form.DriveComboBox1->currentIndex();
    int other = -1;
    for (int i = 0; i < form.DriveComboBox1->count() && other < 0; ++i) {
        if (i != first)
            other = i;
    }
    if (other < 0)
        GTEST_SKIP() << "only one mounted volume";
    form.ListBox9->addItem(QStringLiteral("old line"));
    form.DriveComboBox1->setCurrentIndex(other);
    EXPECT_EQ(form.KIJUNDIR, form.DriveComboBox1->itemData(other).toString());
    EXPECT_EQ(form.DirectoryListBox1->directory(), form.KIJUNDIR);
    EXPECT_EQ(form.ListBox9->count(), 0);
    // What lies at the other volume's root is unknown, so the test can only ask that whatever is
    // listed is also selected.
    EXPECT_EQ(selectedCount(form.FileListBox1), form.FileListBox1->count());
    form.DriveComboBox1->setCurrentIndex(first);
    EXPECT_EQ(form.KIJUNDIR, home);
    EXPECT_EQ(texts(form.FileListBox1), QStringList{"a.htm"});
    EXPECT_EQ(selectedCount(form.FileListBox1), 1);
}

TEST_F(RecodioWindow, HoverHintCountsSelectedFiles)
{
    for (const char* name : {"a.htm", "b.htm", "c.htm", "d.htm", "e.htm"})
        write(QString::fromLatin1(name), "x");
    recodio::TForm1& form = open();
    // All five start selected; dropping c.htm leaves the 4 that the hint must name.
    form.FileListBox1->item(2)->setSelected(false);
    QEvent enter(QEvent::Enter);
    // sendEvent() delivers at once, so the hint is up to date on the next line without a real
    // mouse or event loop.
    QCoreApplication::sendEvent(form.SpeedButton1, &enter);
    EXPECT_EQ(form.SpeedButton1->toolTip(), QStringLiteral("4個が変換対象"));
}

TEST_F(RecodioWindow, BatchConvertsLogsCountsAndTimerResetsTheCaption)
{
    write("a.htm", sjisPage("Shift_JIS"));
    // Already UTF-8, so it is listed and selected but must be left alone: three files selected,
    // two converted.
    write("b.htm", QStringLiteral("<meta charset=\"UTF-8\">\n<p>こんにちは</p>\n").toUtf8());
    write("c.htm", sjisPage("x-sjis"));
    const QByteArray utf8Bytes = readBytes(path("b.htm"));
    recodio::TForm1& form = open();
    form.SpeedButton1Click();

    EXPECT_EQ(texts(form.ListBox9), (QStringList{"a.htmをUTF変換", "【その他】c.htmをUTF変換"}));
    EXPECT_EQ(form.ListBox9->toolTip(), QStringLiteral("2個を変換"));
    EXPECT_EQ(form.SpeedButton1->text(), QStringLiteral("2をUTF-8変換"));
    // Three changes show at once: the UTF-8 byte order mark in front, the charset value replaced,
    // and \n turned into \r\n.
    EXPECT_EQ(readBytes(path("a.htm")),
              QByteArray("\xEF\xBB\xBF<meta http-equiv=\"Content-Type\" content=\"text/html; "
                         "charset=UTF-8\">\r\n<p>") +
                  QStringLiteral("こんにちは").toUtf8() + "</p>\r\n");
    EXPECT_EQ(readBytes(path("b.htm")), utf8Bytes);
    // The page kept is named with its reason, as the command line lists it.
    ASSERT_EQ(m_fakes.dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_fakes.dialogs.shown[0].text.contains(QStringLiteral("\nb.htm（すでに UTF-8）")))
        << m_fakes.dialogs.shown[0].text.toStdString();
    EXPECT_FALSE(m_fakes.dialogs.shown[0].text.contains(QLatin1String("a.htm")));
    // Names do not change: the list is not read again and keeps its selection.
    EXPECT_EQ(selectedCount(form.FileListBox1), 3);

    ASSERT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(form.Timer1->interval(), 2000);
    // Changing the interval of a running timer restarts it, so the reset comes after about 20 ms
    // instead of 2000.
    form.Timer1->setInterval(20); // the real tick, sooner
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.SpeedButton1->text() == kRest; }, 2000));
    EXPECT_FALSE(form.Timer1->isActive());
}

// A page that declares no charset is kept as it is, and the teacher is told so by name.
TEST_F(RecodioWindow, PageWithoutADeclarationIsNamedWithItsReason)
{
    const QByteArray plain = portable::encodeCp932(QStringLiteral("<p>せんせいへ</p>\n"));
    write("plain.htm", plain);
    write("a.htm", sjisPage("Shift_JIS"));
    recodio::TForm1& form = open();
    form.SpeedButton1Click();
    EXPECT_EQ(texts(form.ListBox9), QStringList{"a.htmをUTF変換"});
    EXPECT_EQ(readBytes(path("plain.htm")), plain);
    ASSERT_EQ(m_fakes.dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_fakes.dialogs.shown[0].text.contains(
        QStringLiteral("\nplain.htm（charset の指定がない）")))
        << m_fakes.dialogs.shown[0].text.toStdString();
}

// An empty batch still counts as a batch: it reports 0, changes the caption and starts the timer,
// while the page keeps its bytes.
TEST_F(RecodioWindow, BatchWithNothingSelected)
{
    write("a.htm", sjisPage("Shift_JIS"));
    const QByteArray before = readBytes(path("a.htm"));
    recodio::TForm1& form = open();
    form.FileListBox1->clearSelection();
    form.SpeedButton1Click();
    EXPECT_EQ(form.ListBox9->count(), 0);
    EXPECT_EQ(form.ListBox9->toolTip(), QStringLiteral("0個を変換"));
    EXPECT_EQ(form.SpeedButton1->text(), QStringLiteral("0をUTF-8変換"));
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_EQ(readBytes(path("a.htm")), before);
}

TEST_F(RecodioWindow, MissingFileBeepsAsksAndTheBatchGoesOn)
{
    write("a.htm", sjisPage("Shift_JIS"));
    write("b.htm", sjisPage("Shift_JIS"));
    recodio::TForm1& form = open();
    // Removed after open(), so the row is still listed and selected although the file is gone.
    QFile::remove(path("a.htm"));
    form.SpeedButton1Click();
    ASSERT_EQ(m_fakes.sound.beeps.size(), 1u);
    EXPECT_EQ(m_fakes.sound.beeps[0], platform::SoundKind::Default);
    ASSERT_EQ(m_fakes.dialogs.shown.size(), 1u);
    EXPECT_EQ(m_fakes.dialogs.shown[0].kind, QStringLiteral("errorYes"));
    EXPECT_EQ(m_fakes.dialogs.shown[0].text, QStringLiteral("a.htmがありません。"));
    EXPECT_EQ(texts(form.ListBox9), QStringList{"b.htmをUTF変換"});
}

// One row per way to fail. name becomes the suffix of the test's name, and onRead picks which
// failure is staged for b.htm.
struct FailureCase {
    const char* name;
    bool onRead;
};

class BatchErrors : public RecodioWindow, public ::testing::WithParamInterface<FailureCase>
{
};

// A read or write error names the file and ends the batch there, yet the count, the hint and
// the timer follow as after any batch; the file keeps its bytes.
TEST_P(BatchErrors, StopAtTheFileAndStillFinish)
{
    write("a.htm", sjisPage("Shift_JIS"));
    write("b.htm", sjisPage("Shift_JIS"));
    write("c.htm", sjisPage("Shift_JIS"));
    QByteArray before = readBytes(path("b.htm"));
    recodio::TForm1& form = open();
    // Real failures that hold for root too: a pipe under the listed name cannot be read as a
    // page, and a read-only page stays unwritten.
    if (GetParam().onRead) {
        // mkfifo() fails on a name that exists, so the page has to go first. The window has
        // already listed it as b.htm.
        QFile::remove(path("b.htm"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("b.htm")).constData(), 0644), 0);
        before.clear();
    } else {
        QFile::setPermissions(path("b.htm"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    }
    form.SpeedButton1Click();

    ASSERT_EQ(m_fakes.dialogs.shown.size(), 1u);
    EXPECT_EQ(m_fakes.dialogs.shown[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(m_fakes.dialogs.shown[0].text.contains(QLatin1String("b.htm")));
    EXPECT_EQ(texts(form.ListBox9), QStringList{"a.htmをUTF変換"});
    // Reading a pipe with no writer can block, so the bytes are compared only for the read-only
    // page.
    if (!GetParam().onRead) {
        EXPECT_EQ(readBytes(path("b.htm")), before);
    }
    EXPECT_EQ(readBytes(path("c.htm")), sjisPage("Shift_JIS")); // not reached
    EXPECT_EQ(form.ListBox9->toolTip(), QStringLiteral("1個を変換"));
    EXPECT_EQ(form.SpeedButton1->text(), QStringLiteral("1をUTF-8変換"));
    EXPECT_TRUE(form.Timer1->isActive());
}

// GoogleTest accepts only letters, digits and underscores here and needs distinct names, giving
// tests that end in /Read and /Write.
INSTANTIATE_TEST_SUITE_P(ReadAndWrite, BatchErrors,
                         ::testing::Values(FailureCase{"Read", true}, FailureCase{"Write", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecodioWindow, UnreadableFilesKeepTheirBytesAndAreNamedAfterTheBatch)
{
    // 0x82 opens a two-byte character in CP932 and 0x20 cannot be its second byte, so the page
    // does not decode.
    write("bad.htm", QByteArray("<meta charset=\"Shift_JIS\">\x82\x20\n"));
    write("good.htm", sjisPage("Shift_JIS"));
    // The length is given because the bytes contain a NUL: 27 up to and including the first \n,
    // then NUL, x and \n make 30. Without it the array would end after 27.
    write("nul.htm", QByteArray("<meta charset=\"Shift_JIS\">\n\0x\n", 30));
    const QByteArray bad = readBytes(path("bad.htm"));
    const QByteArray nul = readBytes(path("nul.htm"));
    recodio::TForm1& form = open();
    form.SpeedButton1Click();

    EXPECT_EQ(readBytes(path("bad.htm")), bad);
    EXPECT_EQ(readBytes(path("nul.htm")), nul);
    EXPECT_EQ(texts(form.ListBox9), QStringList{"good.htmをUTF変換"});
    EXPECT_EQ(form.SpeedButton1->text(), QStringLiteral("1をUTF-8変換"));
    ASSERT_EQ(m_fakes.dialogs.shown.size(), 1u);
    const QString message = m_fakes.dialogs.shown[0].text;
    EXPECT_TRUE(message.contains(QLatin1String("\nbad.htm")));
    EXPECT_TRUE(message.contains(QLatin1String("\nnul.htm")));
    EXPECT_FALSE(message.contains(QLatin1String("good.htm")));
}

TEST_F(RecodioWindow, RewriteKeepsPermissionsAndReplacesThePageWhole)
{
    write("a.htm", sjisPage("Shift_JIS"));
    const QFileDevice::Permissions permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QFile::setPermissions(path("a.htm"), permissions);
    const ino_t before = inode(path("a.htm"));
    recodio::TForm1& form = open();
    form.SpeedButton1Click();
    // A new file renamed over the old one, never the old one emptied and refilled.
    EXPECT_NE(inode(path("a.htm")), before);
    // Hidden names are listed too, so a temporary file left behind would show up.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"a.htm"});
    // Owner, group and other bits (Qt adds the current user's bits beside them).
    EXPECT_EQ(QFile::permissions(path("a.htm")) & QFileDevice::Permissions(0x7077), permissions);
    EXPECT_TRUE(readBytes(path("a.htm")).startsWith("\xEF\xBB\xBF"));
}

TEST_F(RecodioWindow, DoubleClickOpensTheFocusedFileByFullPath)
{
    write("a.htm", "x");
    write("b.htm", "y");
    recodio::TForm1& form = open();
    form.FileListBox1->setCurrentRow(1);
    form.FileListBox1DblClick();
    ASSERT_EQ(m_fakes.shell.requests.size(), 1u);
    platform::StartRequest expected;
    expected.owner = &form;
    expected.verb = QStringLiteral("OPEN");
    expected.file = QLatin1Char('"') + QDir::toNativeSeparators(path("b.htm")) + QLatin1Char('"');
    expected.showCommand = platform::kSwShow;
    EXPECT_EQ(m_fakes.shell.requests[0], expected);
}

TEST_F(RecodioWindow, DoubleClickOnAnEmptyListOpensNothing)
{
    recodio::TForm1& form = open();
    // No row is current in an empty list, and the handler must cope without asking the shell for
    // anything.
    form.FileListBox1DblClick();
    EXPECT_TRUE(m_fakes.shell.requests.empty());
}

} // namespace

namespace
{

// A listed page that is a link out of the folder shown is kept and named, never written
// through: the window acts on the folder it shows, as the command line on its tree.
TEST_F(RecodioWindow, LinkOutOfTheFolderIsKeptAndNamed)
{
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("outside.htm"));
    writeBytes(target, sjisPage("Shift_JIS"));
    ASSERT_TRUE(QFile::link(target, path("outside.htm")));
    write("inside.htm", sjisPage("Shift_JIS"));
    recodio::TForm1& form = open();
    form.SpeedButton1Click();

    EXPECT_EQ(readBytes(target), sjisPage("Shift_JIS"));
    // A rewrite by renaming would put a plain file where the link was, so the link itself is
    // checked besides its target.
    EXPECT_TRUE(QFileInfo(path("outside.htm")).isSymLink());
    EXPECT_EQ(texts(form.ListBox9), QStringList{"inside.htmをUTF変換"});
    ASSERT_EQ(m_fakes.dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_fakes.dialogs.shown[0].text.contains(
        QStringLiteral("\noutside.htm（ツリーの外へのシンボリックリンク）")));
}

TEST_F(RecodioWindow, DoubleClickWithoutABrowserNamesTheFile)
{
    write("a.htm", "x");
    recodio::TForm1& form = open();
    // The fake shell is told which file has no program by its native path, without the quotes used
    // in a request.
    m_fakes.shell.noProgram.insert(QDir::toNativeSeparators(path("a.htm")));
    form.FileListBox1->setCurrentRow(0);
    form.FileListBox1DblClick();
    EXPECT_TRUE(m_fakes.shell.requests.empty());
    ASSERT_EQ(m_fakes.dialogs.shown.size(), 1u);
    EXPECT_EQ(m_fakes.dialogs.shown[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(m_fakes.dialogs.shown[0].text.contains(QStringLiteral("「a.htm」")));
}

} // namespace
