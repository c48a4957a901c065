// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/FileCopier.h"
#include "launcher/works/CopyCommand.h"
#include "platform/widgets/CopyUi.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScriptedCopyUi.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <fcntl.h>
#include <unistd.h>

using namespace platform;
using testing_support::FakeFileSystem;
using testing_support::readBytes;
using testing_support::ScriptedCopyUi;
using testing_support::ScriptedDialogs;
using testing_support::writeBytes;

namespace
{

// Runs the copier on real files in a temporary folder, with scripted answers in place of windows.
// A request goes from its wildcard path through a listing and a name match to one file after
// another; ui supplies answers and cancel points, dialogs collects messages, and fs injects
// failures. Tests set these up before the copy, then compare the bytes on disk, the questions and
// the errors. The QtCopyUi cases at the end do without the fixture and answer the real question
// box from a timer.
class FileCopierTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    FakeFileSystem fs;
    ScriptedDialogs dialogs;
    ScriptedCopyUi ui;
    // Built from the three members above, which must stay declared before it so that they exist
    // first and are destroyed after it.
    FileCopier copier{fs, dialogs, ui};
    QString src = tmp.path() + "/src";
    QString dst = tmp.path() + "/dst";

    QString home = tmp.path() + "/home";

    FileCopierTest()
    {
        QDir().mkpath(src);
        QDir().mkpath(dst);
        // Replaced files go to a trash of the test's own, never the user's.
        qputenv("HOME", QFile::encodeName(home));
        // The environment belongs to the whole process, so each fixture sets both variables again
        // for its own folder.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    }
    // The trash entries: original path -> kept bytes.
    QMap<QString, QByteArray> trash() const
    {
        QMap<QString, QByteArray> out;
        const QString folder = home + "/.local/share/Trash";
        for (const QString& info : QDir(folder + "/info").entryList({"*.trashinfo"}, QDir::Files)) {
            const QByteArray text = readBytes(folder + "/info/" + info);
            // Finds the line feed before the key; the value starts 6 bytes on and ends at the next
            // line feed. In "[Trash Info]\nPath=/a\nDeletionDate=" at is 12 and the next line feed
            // 20, so mid(18, 2) gives /a.
            const qsizetype at = text.indexOf("\nPath=");
            const QByteArray path = text.mid(at + 6, text.indexOf('\n', at + 1) - at - 6);
            // The record's name without its suffix is the name of the kept file under files.
            const QString name = info.chopped(QStringLiteral(".trashinfo").size());
            out.insert(QFile::decodeName(QByteArray::fromPercentEncoding(path)),
                       readBytes(folder + "/files/" + name));
        }
        return out;
    }
    void put(const QString& folder, const QString& name, const QByteArray& bytes = "data")
    {
        writeBytes(folder + '/' + name, bytes);
    }
    QStringList files(const QString& folder) const
    {
        // Hidden files are listed too, so that comparing with an exact list also shows that no
        // dot-named temporary was left behind. Sorting by name makes the order fixed.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    void copy(const QString& pattern, int flags = 0)
    {
        // No owner window is needed, since ui and dialogs are scripted. Flags of 0 leave the
        // questions on.
        copier.copy({nullptr, src + '/' + pattern, dst, flags});
    }
    QStringList errors() const
    {
        QStringList out;
        for (const auto& s : dialogs.shown)
            if (s.kind == "error")
                out << s.text;
        return out;
    }
};

// The star takes any run of characters, also an empty one, and the question mark exactly one:
// a?.wav fits ab.wav but not a.wav. Brackets are ordinary characters, and the pattern must cover
// the whole name. For a.mwx.mwx against *.mwx the first .mwx leaves text over, so the star has to
// be tried with a longer run.
TEST(WildcardMatch, WindowsWildcardsWithoutRegardToCase)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    for (const Case& c : {
             Case{"abc.mwx", "abc*.mwx", true},
             Case{"abcd.mwx", "abc*.mwx", true},
             Case{"ABC.MWX", "abc*.mwx", true},
             Case{"xabc.mwx", "abc*.mwx", false},
             Case{"abc.mwx.bak", "*.mwx", false},
             Case{"a.mwx.mwx", "*.mwx", true},
             Case{".hidden.mwx", "*.mwx", true},
             Case{"a[1].mwx", "a[1]*.mwx", true},
             Case{"a1.mwx", "a[1]*.mwx", false},
             Case{"ab.wav", "a?.wav", true},
             Case{"a.wav", "a?.wav", false},
             Case{"abc.jpg", "abc*.jpeg", false},
             Case{"かめ🐢.mwx", "かめ*.mwx", true},
             Case{"Ａ.mwx", "ａ*.mwx", true},
             Case{"a.b.c", "*.*", true},
             Case{"aaa", "*a*a*a*", true},
             Case{"aa", "*a*a*a*", false},
             // A "*" in the pattern is a wildcard also where the name holds a "*".
             Case{"*abc.mwx", "*.mwx", true},
             Case{"*", "*", true},
             Case{"**b.mwx", "*b.mwx", true},
             Case{"a*b*c", "a*c", true},
             Case{"*.mwx", "?.mwx", true},
             Case{"x*.mwx", "*x.mwx", false},
         })
        EXPECT_EQ(
            FileCopier::matchesPattern(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)),
            c.match)
            << c.name << " ~ " << c.pattern;
}

TEST_F(FileCopierTest, TheFiveCopiesOfAWorkTakeItsCompanionsAndAllSounds)
{
    // The names probe the edges of the patterns: _abc.mwx and other.mwx do not begin with abc,
    // .jpg is not .jpeg, and .txt is in no pattern, while ABC2.JPEG and y.MID differ in letter
    // case only and are taken.
    for (const char* name : {"abc.mwx", "abcd.mwx", "abc.mwa", "abc.jpeg", "ABC2.JPEG", "abc.txt",
                             "abc.jpg", "x.wav", "y.MID", "other.mwx", "_abc.mwx"})
        put(src, name, QByteArray("content of ") + name);
    const gallerio::CopyPlan plan =
        gallerio::planCopy(gallerio::SharedFolder, 0, "abc.mwx", src, dst);
    for (const CopyRequest& r : gallerio::copyRequests(nullptr, plan))
        copier.copy(r);

    EXPECT_EQ(files(dst), QStringList({"ABC2.JPEG", "abc.jpeg", "abc.mwa", "abc.mwx", "abcd.mwx",
                                       "x.wav", "y.MID"}));
    EXPECT_EQ(readBytes(dst + "/abcd.mwx"), "content of abcd.mwx");
    // The destination started empty, so there was nothing to ask about.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(ui.asked.isEmpty());
}

TEST_F(FileCopierTest, AllWorksIncludeHiddenAndLowLineNames)
{
    for (const char* name : {"a.mwx", "_old.mwx", ".h.mwx", "b.txt"})
        put(src, name);
    // A folder whose name fits the pattern must not be taken for a work.
    QDir().mkpath(src + "/folder.mwx");
    copy("*.mwx");
    EXPECT_EQ(files(dst), QStringList({".h.mwx", "_old.mwx", "a.mwx"}));
    EXPECT_FALSE(QFileInfo::exists(dst + "/folder.mwx"));
}

TEST_F(FileCopierTest, KeepsTheModificationTimeAndLeavesNoTemporaryFile)
{
    put(src, "abc.mwx", "work");
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1584403200); // 2020-03-17
    {
        // setFileTime() needs the file open, and the inner block closes it again before the copy
        // reads it.
        QFile f(src + "/abc.mwx");
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    copy("abc*.mwx");
    // The time must be the source's from 2020, not the moment of the copy.
    EXPECT_EQ(QFileInfo(dst + "/abc.mwx").lastModified(), old);
    EXPECT_EQ(files(dst), QStringList({"abc.mwx"}));
}

TEST_F(FileCopierTest, AnExistingWorkIsAskedAboutAndSkipKeepsIt)
{
    put(src, "abc.mwx", "new");
    put(dst, "abc.mwx", "old");
    // No answer is queued, so the scripted ui falls back to its default, Skip.
    copy("abc*.mwx");
    EXPECT_EQ(ui.asked, QStringList({"abc.mwx"}));
    EXPECT_EQ(readBytes(dst + "/abc.mwx"), "old");

    ui.answers = {ReplaceAnswer::Replace};
    copy("abc*.mwx");
    EXPECT_EQ(readBytes(dst + "/abc.mwx"), "new");
}

TEST_F(FileCopierTest, AnExistingNameInOtherLetterCaseIsReplacedNotDoubled)
{
    put(src, "abc.mwx", "new");
    put(dst, "ABC.MWX", "old");
    ui.answers = {ReplaceAnswer::Replace};
    copy("abc*.mwx");
    // The question names the file as the destination spells it, and the replacement keeps that
    // spelling. On a file system that tells letter case apart, a plain copy would leave abc.mwx
    // beside ABC.MWX.
    EXPECT_EQ(ui.asked, QStringList({"ABC.MWX"}));
    EXPECT_EQ(files(dst), QStringList({"ABC.MWX"}));
    EXPECT_EQ(readBytes(dst + "/ABC.MWX"), "new");
}

TEST_F(FileCopierTest, ReplaceAllAsksOnceAndCancelStopsTheRest)
{
    for (const char* name : {"a.mwx", "b.mwx", "c.mwx", "d.mwx"}) {
        put(src, name, "new");
        put(dst, name, "old");
    }
    // Skip settles a.mwx alone. ReplaceAll settles b.mwx and every file after it, so c.mwx and
    // d.mwx bring no question.
    ui.answers = {ReplaceAnswer::Skip, ReplaceAnswer::ReplaceAll};
    copy("*.mwx");
    EXPECT_EQ(ui.asked, QStringList({"a.mwx", "b.mwx"}));
    EXPECT_EQ(readBytes(dst + "/a.mwx"), "old");
    for (const char* name : {"b.mwx", "c.mwx", "d.mwx"})
        EXPECT_EQ(readBytes(dst + '/' + name), "new") << name;

    // Puts the old bytes back, so that the second round meets four differing files again.
    for (const char* name : {"a.mwx", "b.mwx", "c.mwx", "d.mwx"})
        put(dst, name, "old");
    ui.asked.clear();
    // Replace applies to a.mwx only, and that copy stays done; Cancel at b.mwx leaves b, c and d
    // as they were.
    ui.answers = {ReplaceAnswer::Replace, ReplaceAnswer::Cancel};
    copy("*.mwx");
    EXPECT_EQ(ui.asked, QStringList({"a.mwx", "b.mwx"}));
    EXPECT_EQ(readBytes(dst + "/a.mwx"), "new");
    for (const char* name : {"b.mwx", "c.mwx", "d.mwx"})
        EXPECT_EQ(readBytes(dst + '/' + name), "old") << name;
    // Counted over both copies: a progress that was begun is also ended when the copy is
    // cancelled.
    EXPECT_EQ(ui.ended, ui.begun);
}

TEST_F(FileCopierTest, NoConfirmationReplacesSoundsWithoutAsking)
{
    put(src, "x.wav", "new");
    put(dst, "x.wav", "old");
    // No answer is queued, so a question asked by mistake would return Skip, keep the old bytes
    // and show up in both checks below.
    copy("*.wav", kFofNoConfirmation);
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_EQ(readBytes(dst + "/x.wav"), "new");
}

TEST_F(FileCopierTest, CancelInTheProgressStopsBeforeTheNextFile)
{
    for (const char* name : {"a.mwx", "b.mwx", "c.mwx"})
        put(src, name);
    // step() returns false when it is told that one file is done, that is, between a.mwx and
    // b.mwx.
    ui.cancelAtStep = 1;
    copy("*.mwx");
    EXPECT_EQ(files(dst), QStringList({"a.mwx"}));
}

TEST_F(FileCopierTest, AFileIsNeverCopiedOntoItself)
{
    put(src, "abc.mwx", "keep");
    // A hard link gives one file two paths, so comparing paths would not reveal that source and
    // destination are the same.
    ASSERT_EQ(::link(QFile::encodeName(src + "/abc.mwx").constData(),
                     QFile::encodeName(dst + "/abc.mwx").constData()),
              0);
    // Replace stands ready, yet it must go unused: the copier reports an error instead of asking.
    ui.answers = {ReplaceAnswer::Replace};
    copy("abc*.mwx");
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains("abc.mwx"));
    EXPECT_TRUE(ui.asked.isEmpty());
    EXPECT_EQ(readBytes(src + "/abc.mwx"), "keep");

    // The destination folder is the source folder under another name.
    dialogs.shown.clear();
    ASSERT_TRUE(QFile::link(src, tmp.path() + "/alias"));
    // alias is a symbolic link to src, and ALIAS reaches it only through a lookup that ignores
    // letter case. The copier has to see through both to notice that each file would land on
    // itself.
    copier.copy({nullptr, src + "/*.mwx", tmp.path() + "/ALIAS", 0});
    ASSERT_EQ(errors().size(), 1);
    EXPECT_EQ(files(src), QStringList({"abc.mwx"}));
    EXPECT_EQ(readBytes(src + "/abc.mwx"), "keep");
}

TEST_F(FileCopierTest, AMissingDestinationFolderIsSaidClearlyAndNothingIsCreated)
{
    put(src, "abc.mwx");
    QDir(dst).removeRecursively();
    copy("abc*.mwx");
    ASSERT_EQ(errors().size(), 1);
    // The message must name the missing folder, so that the user learns which one it is.
    EXPECT_TRUE(errors()[0].contains(QDir::toNativeSeparators(dst))) << errors()[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(dst));
    EXPECT_EQ(files(src), QStringList({"abc.mwx"}));

    // No file to copy: nothing to say either.
    dialogs.shown.clear();
    // The destination is still missing, but no source fits *.mid, so the copy has no reason to
    // complain about it.
    copy("*.mid", kFofNoConfirmation);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FileCopierTest, EachFailureIsReportedByNameAndTheOthersAreCopied)
{
    for (const char* name : {"a.mwx", "b.mwx", "c.mwx"})
        put(src, name, "new");
    put(dst, "b.mwx", "old");
    // The three files meet three fates: a.mwx is copied, b.mwx fails while its destination is
    // written, and c.mwx while its source is read. Failures are keyed by the full path of the side
    // that fails.
    fs.readFailures.insert(src + "/c.mwx");
    fs.writeFailures.insert(dst + "/b.mwx");
    ui.answers = {ReplaceAnswer::Replace};
    copy("*.mwx");
    ASSERT_EQ(errors().size(), 2);
    // Messages come in the order in which the files were handled.
    EXPECT_TRUE(errors()[0].contains("b.mwx"));
    EXPECT_TRUE(errors()[1].contains("c.mwx"));
    EXPECT_EQ(readBytes(dst + "/a.mwx"), "new");
    EXPECT_EQ(readBytes(dst + "/b.mwx"), "old");
    // c.mwx must not appear at all, not even empty or in part.
    EXPECT_EQ(files(dst), QStringList({"a.mwx", "b.mwx"}));
}

TEST_F(FileCopierTest, AnUnwritableDestinationKeepsItsOldFilesWhole)
{
    put(src, "abc.mwx", "new");
    put(dst, "abc.mwx", "old");
    // Here the whole folder refuses writes. Though the answer was Replace, the old file may not be
    // given up before the new bytes are in place.
    fs.writeFailureFolders.insert(dst);
    ui.answers = {ReplaceAnswer::Replace};
    copy("abc*.mwx");
    EXPECT_EQ(errors().size(), 1);
    EXPECT_EQ(readBytes(dst + "/abc.mwx"), "old");
    EXPECT_EQ(files(dst), QStringList({"abc.mwx"}));
}

TEST_F(FileCopierTest, ANameThatIsNotUtf8IsReportedAndTheRestCopied)
{
    put(src, "good.mwx");
    // The bytes 0x93 0xFA are not valid UTF-8, so a QString cannot carry this name faithfully. The
    // file is therefore made with open() on the raw bytes instead of QFile.
    const QByteArray bad = QFile::encodeName(src) + "/\x93\xfa.mwx";
    const int fd = ::open(bad.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    copy("*.mwx");
    EXPECT_EQ(errors().size(), 1);
    EXPECT_EQ(files(dst), QStringList({"good.mwx"}));
    ::unlink(bad.constData()); // QTemporaryDir cannot name it
}

// As when the folder vanishes between the look and the listing: nothing to copy, nothing said.
TEST_F(FileCopierTest, ASourceFolderThatCannotBeListedCopiesNothing)
{
    put(src, "abc.mwx");
    fs.listFailures.insert(src);
    copy("*.mwx");
    // The recorded listing shows that the copier did try the folder, and did not stop earlier for
    // another reason.
    EXPECT_EQ(fs.listings, QStringList({src}));
    EXPECT_TRUE(files(dst).isEmpty());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FileCopierTest, TheSourceFolderIsFoundWithoutRegardToCase)
{
    put(src, "abc.mwx");
    // Folder, pattern and destination all differ in letter case from the disk. The copy lands in
    // the existing dst under the source's own spelling, and no second folder is needed.
    copier.copy({nullptr, tmp.path() + "/SRC/ABC*.MWX", tmp.path() + "/DST", 0});
    EXPECT_EQ(files(dst), QStringList({"abc.mwx"}));
}

TEST_F(FileCopierTest, AFolderOfTwoThousandWorksCopiesExactlyTheMatches)
{
    // Every copy is synced to disk, so only a slice is copied here: the listing and matching
    // still run over the whole folder.
    for (int i = 0; i < 2000; ++i)
        put(src, QStringLiteral("work%1.mwx").arg(i, 4, 10, QChar('0')), QByteArray::number(i));
    // Numbers are padded to four digits, so WORK19* fits work1900 to work1999, exactly 100 files.
    // Number 19 is work0019 and stays out.
    copy("WORK19*.mwx");
    const QStringList copied = files(dst);
    ASSERT_EQ(copied.size(), 100);
    EXPECT_EQ(copied.front(), "work1900.mwx");
    EXPECT_EQ(copied.back(), "work1999.mwx");
    EXPECT_EQ(readBytes(dst + "/work1999.mwx"), "1999");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FileCopierTest, AReplacedWorkGoesToTheTrashWithItsOriginalPath)
{
    put(src, "abc.mwx", "new");
    put(dst, "abc.mwx", "the pupil's old work");
    put(src, "x.wav", "same sound");
    put(dst, "x.wav", "same sound");
    // One answer is enough: only abc.mwx brings a question, since the sounds are copied without
    // confirmation.
    ui.answers = {ReplaceAnswer::Replace};
    copy("abc*.mwx");
    copy("*.wav", kFofNoConfirmation);
    EXPECT_EQ(readBytes(dst + "/abc.mwx"), "new");
    // A file replaced by the same bytes loses nothing and fills no trash.
    EXPECT_EQ(trash(), (QMap<QString, QByteArray>{{dst + "/abc.mwx", "the pupil's old work"}}));
    EXPECT_EQ(files(dst), QStringList({"abc.mwx", "x.wav"}));

    // A second replacement keeps both old versions.
    put(src, "abc.mwx", "newer");
    ui.answers = {ReplaceAnswer::Replace};
    copy("abc*.mwx");
    // Both entries have the same original path, so trash(), a map keyed by that path, would show
    // only one. The kept files are counted instead.
    EXPECT_EQ(QDir(home + "/.local/share/Trash/files").entryList(QDir::Files).size(), 2);
}

TEST_F(FileCopierTest, WithoutATrashTheOldWorkStaysBesideUnderADatedName)
{
    // A trash that cannot be made: its folder is a file.
    writeBytes(home + "/.local/share", "not a folder");
    put(src, "abc.mwx", "new");
    put(dst, "abc.mwx", "old");
    ui.answers = {ReplaceAnswer::Replace};
    copy("abc*.mwx");
    EXPECT_EQ(readBytes(dst + "/abc.mwx"), "new");
    // The kept name is the base name, the date and time in brackets, then the extension, as in
    // "abc (2027-01-15 09.30).mwx". Matching digits instead of a fixed time keeps the test
    // independent of the clock.
    const QStringList kept =
        files(dst).filter(QRegularExpression(R"(^abc \(\d{4}-\d{2}-\d{2} \d{2}\.\d{2}\)\.mwx$)"));
    ASSERT_EQ(kept.size(), 1) << files(dst).join(", ").toStdString();
    EXPECT_EQ(readBytes(dst + "/" + kept[0]), "old");
    // Falling back to the dated name is a normal outcome, not a failure to report.
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(FileCopierTest, ABigWorkIsCopiedInPiecesAndCancelInTheMiddleLeavesItUntouched)
{
    // Five mebibytes and 17 bytes: at one progress call or more per mebibyte, the short rest makes
    // a sixth.
    const QByteArray big(5 * 1024 * 1024 + 17, 'w');
    put(src, "a.mwx", big);
    put(src, "b.mwx", "b");
    put(dst, "a.mwx", "old a");
    ui.answers = {ReplaceAnswer::ReplaceAll};
    // progress() returns false at its third call, in the middle of a.mwx. Although ReplaceAll was
    // given, the old a.mwx must stay whole and out of the trash, and b.mwx must not be started.
    ui.cancelAtPiece = 3;
    copy("*.mwx");
    EXPECT_EQ(ui.pieces, 3);
    EXPECT_EQ(readBytes(dst + "/a.mwx"), "old a");
    EXPECT_EQ(files(dst), QStringList({"a.mwx"}));
    EXPECT_TRUE(trash().isEmpty());

    // The counter runs on over several copies, so it starts again at 0 for the check below. A
    // cancelAtPiece of -1 is never reached, because pieces only counts up.
    ui.pieces = 0;
    ui.cancelAtPiece = -1;
    // The first copy used up its queued answer, and without a new one the default Skip would keep
    // the old file.
    ui.answers = {ReplaceAnswer::ReplaceAll};
    copy("*.mwx");
    // Between the pieces the window is answered: at least one call per mebibyte.
    EXPECT_GE(ui.pieces, 6);
    EXPECT_EQ(readBytes(dst + "/a.mwx"), big);
    EXPECT_EQ(readBytes(dst + "/b.mwx"), "b");
}

TEST_F(FileCopierTest, CopyAllGoesPastNamesItCannotHandleAndNamesThemOnceAtTheEnd)
{
    for (const char* name : {"a.mwx", "b.mwx", "a.jpeg", "z.mwx"})
        put(src, name);
    QList<QByteArray> bad;
    // The two names end in .mwx and .jpeg, so they are met by different requests of the same plan.
    for (const QByteArray& raw : {QByteArray("/\x93\xfa.mwx"), QByteArray("/k\xff.jpeg")}) {
        bad << QFile::encodeName(src) + raw;
        const int fd = ::open(bad.back().constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const gallerio::CopyPlan plan =
        gallerio::planCopy(gallerio::SharedFolder, -1, QString(), src, dst);
    // copyAll() runs the five requests as one copy, which lets it gather the names it could not
    // handle.
    copier.copyAll(gallerio::copyRequests(nullptr, plan));
    EXPECT_EQ(files(dst), QStringList({"a.jpeg", "a.mwx", "b.mwx", "z.mwx"}));
    // One message covers both names, instead of one for each request.
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains(".mwx") && errors()[0].contains(".jpeg"))
        << errors()[0].toStdString();
    // Each holdProgress() has had its releaseProgress(); a count above 0 would mean a progress
    // window still held back.
    EXPECT_EQ(ui.held, 0);
    for (const QByteArray& path : bad)
        ::unlink(path.constData());
}

TEST_F(FileCopierTest, MessagesOfACopyKeepTheProgressOutOfTheirWay)
{
    struct Watching : ScriptedDialogs {
        ScriptedCopyUi* ui = nullptr;
        std::vector<int> heldWhileShown;
        void error(QWidget* w, const QString& text) override
        {
            // Noted at the moment of the message, since the count is back at 0 once the copy has
            // ended.
            heldWhileShown.push_back(ui->held);
            ScriptedDialogs::error(w, text);
        }
    } watching;
    watching.ui = &ui;
    // The fixture's copier reports to dialogs, so this case needs one that reports to watching.
    FileCopier watched(fs, watching, ui);
    put(src, "a.mwx");
    put(src, "b.mwx");
    fs.writeFailures.insert(dst + "/a.mwx");
    watched.copy({nullptr, src + "/*.mwx", dst, 0});
    // One message, shown under exactly one hold.
    EXPECT_EQ(watching.heldWhileShown, std::vector<int>({1}));
    EXPECT_EQ(ui.held, 0);
    EXPECT_EQ(files(dst), QStringList({"b.mwx"}));
}

TEST_F(FileCopierTest, AFileWithTheSameBytesIsNotAskedAboutAndTheQuestionNamesTheFolder)
{
    const QString mine = tmp.path() + QStringLiteral("/【わたしのLOGO】");
    QDir().mkpath(mine);
    put(src, "same.mwx", "identical work");
    put(mine, "same.mwx", "identical work");
    put(src, "other.mwx", "new");
    put(mine, "other.mwx", "old");
    // Noted before the copy: rewriting the file, even with the same bytes, could show only in its
    // time.
    const QDateTime kept = QFileInfo(mine + "/same.mwx").lastModified();
    copier.copy({nullptr, src + "/*.mwx", mine, 0});
    EXPECT_EQ(ui.asked, QStringList({"other.mwx"}));
    // The folder by its name, not its path.
    EXPECT_EQ(ui.folders, QStringList({QStringLiteral("【わたしのLOGO】")}));
    EXPECT_EQ(readBytes(mine + "/same.mwx"), "identical work");
    EXPECT_EQ(QFileInfo(mine + "/same.mwx").lastModified(), kept);
    // No answer was queued, so the one question ended in Skip and the differing file kept its
    // bytes.
    EXPECT_EQ(readBytes(mine + "/other.mwx"), "old");
    EXPECT_TRUE(trash().isEmpty());
    EXPECT_TRUE(dialogs.shown.empty());
}

// Another program removes some sources between the listing and their copy.
TEST_F(FileCopierTest, SourcesThatVanishDuringCopyAllAreNamedOnceAtTheEnd)
{
    // Lets files vanish at two moments: those in listed after their names were read but before the
    // copier handles them, those in gone at the start of their own copy.
    struct Vanishing : FakeFileSystem {
        QSet<QString> gone;   // file names removed just before their copy
        QSet<QString> listed; // file names removed right after the listing
        using FakeFileSystem::listFiles;
        QStringList listFiles(const QString& folder, const QStringList& suffixes,
                              const ListOptions& options) const override
        {
            // Read before the removal, so that the returned names still include the files that are
            // then deleted.
            const QStringList names = FakeFileSystem::listFiles(folder, suffixes, options);
            for (const QString& name : listed)
                QFile::remove(folder + '/' + name);
            return names;
        }
        bool copyFile(const QString& source, const QString& destination, qint64 maxBytes,
                      const CopyHooks& hooks) override
        {
            // Removing the source first makes the base class's copy fail on a file that is really
            // missing, not on an injected error.
            if (gone.contains(QFileInfo(source).fileName()))
                QFile::remove(source);
            return FakeFileSystem::copyFile(source, destination, maxBytes, hooks);
        }
    } vanishing;
    vanishing.gone = {"b.mwx", "c.mwx", "b.jpeg"};
    vanishing.listed = {"e.mwx"}; // one that the destination holds in another version
    put(src, "e.mwx", "new");
    put(dst, "e.mwx", "old");
    ScriptedDialogs told;
    FileCopier watched(vanishing, told, ui);
    for (const char* name : {"a.mwx", "b.mwx", "c.mwx", "a.jpeg", "b.jpeg"})
        put(src, name);
    put(src, "d.mwx");
    vanishing.readFailures.insert(src + "/d.mwx"); // there, but unreadable: said on its own
    const gallerio::CopyPlan plan =
        gallerio::planCopy(gallerio::SharedFolder, -1, QString(), src, dst);
    const CopyOutcome outcome = watched.copyAll(gallerio::copyRequests(nullptr, plan));
    EXPECT_EQ(files(dst), QStringList({"a.jpeg", "a.mwx", "e.mwx"}));
    // e.mwx differs from the destination's version and would normally bring a question, but its
    // source is gone before that.
    EXPECT_TRUE(ui.asked.isEmpty()) << "asked about a file that is gone";
    EXPECT_EQ(readBytes(dst + "/e.mwx"), "old");
    // d.mwx still exists, so its failure is told by itself and first; the four vanished names
    // share the message at the end.
    ASSERT_EQ(told.shown.size(), 2u);
    EXPECT_TRUE(told.shown[0].text.contains("d.mwx"));
    const QString& end = told.shown[1].text;
    for (const char* name : {"b.mwx", "c.mwx", "b.jpeg", "e.mwx"})
        EXPECT_TRUE(end.contains(name)) << name << ": " << end.toStdString();
    EXPECT_TRUE(end.contains(QStringLiteral("なくなった"))) << end.toStdString();
    EXPECT_FALSE(outcome.complete());
    // b.mwx, c.mwx, b.jpeg and e.mwx vanished and d.mwx could not be read: 4 + 1 = 5.
    EXPECT_EQ(outcome.failures, 5);
    EXPECT_EQ(ui.held, 0);
}

TEST_F(FileCopierTest, CopyAllTellsWhetherEverythingWasCopied)
{
    struct Case {
        const char* what;
        std::deque<ReplaceAnswer> answers;
        bool readFailure;
        bool complete;
        bool cancelled;
    };
    // A file kept by the answer Skip still counts as complete, because the user chose it. Cancel
    // sets cancelled, while a read failure leaves the copy incomplete without being a cancel.
    const Case cases[] = {
        {"all copied", {ReplaceAnswer::Replace}, false, true, false},
        {"old kept by the pupil's answer", {ReplaceAnswer::Skip}, false, true, false},
        {"cancelled in the question", {ReplaceAnswer::Cancel}, false, false, true},
        {"a file that cannot be read", {ReplaceAnswer::Replace}, true, false, false},
    };
    for (const Case& c : cases) {
        // Each round starts from a fresh destination; otherwise a.mwa from the round before would
        // already be there and the read failure might not matter.
        QDir(dst).removeRecursively();
        QDir().mkpath(dst);
        put(src, "a.mwx", "new");
        // Only a.mwx exists on both sides with different bytes, so each round asks one question
        // and needs one answer.
        put(dst, "a.mwx", "old");
        put(src, "a.mwa", "attachment");
        fs.readFailures.clear();
        if (c.readFailure)
            fs.readFailures.insert(src + "/a.mwa");
        ui.answers = c.answers;
        const gallerio::CopyPlan plan =
            gallerio::planCopy(gallerio::SharedFolder, 0, "a.mwx", src, dst);
        const CopyOutcome outcome = copier.copyAll(gallerio::copyRequests(nullptr, plan));
        EXPECT_EQ(outcome.complete(), c.complete) << c.what;
        EXPECT_EQ(outcome.cancelled, c.cancelled) << c.what;
    }
}

TEST(QtCopyUi, TheQuestionBreaksItsLinesOnlyBetweenWords)
{
    // The text as the box shows it, laid out narrow enough to need more lines than it has:
    // wherever the box's width ends, lines break only at the blanks.
    QtCopyUi ui;
    QStringList lineStarts;
    bool wrapped = false;
    QTimer timer;
    timer.setInterval(10);
    // askReplace() does not return before the box is closed, so the box is examined from a timer
    // that fires inside its event loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The timer starts before the box exists; ticks that find no box just wait for the next.
        if (!box)
            return;
        timer.stop();
        // This is the object name Qt gives to the label with the box's text. If it were not found,
        // wrapped would stay false and the test would fail instead of passing unchecked.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (label) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            // Reads the text as the label would, as markup or as plain text, so that the same line
            // breaks result.
            if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
                doc.setHtml(label->text());
            else
                doc.setPlainText(label->text());
            doc.setDocumentMargin(0);
            // A width of 180 is chosen to force extra breaks, whatever width the real box takes.
            doc.setTextWidth(180);
            static_cast<void>(doc.size()); // lays it out
            const QString plain = doc.toPlainText();
            int lines = 0;
            for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
                for (int i = 0; i < b.layout()->lineCount(); ++i, ++lines) {
                    // textStart() counts from the start of its block; adding the block's position
                    // gives an index into the whole plain text.
                    const int at = b.position() + b.layout()->lineAt(i).textStart();
                    // The character before a line tells whether the break fell between words. In
                    // "ab cd" a line starting at 3 follows a blank and passes, one starting at 1
                    // follows "a" and is recorded. A block's first line has nothing before it, so
                    // a blank stands in.
                    const QChar before = at > b.position() ? plain.at(at - 1) : QChar(u' ');
                    if (before != u' ' && before != QChar::LineSeparator && before != u'\n')
                        lineStarts << plain.mid(at - 3, 6);
                }
            }
            // The question has two lines of its own, so only a third shows that the width forced a
            // break and that the check above had something to test.
            wrapped = lines > 2;
            // The question's own two lines stay two.
            EXPECT_TRUE(plain.contains(QChar::LineSeparator) || plain.contains(u'\n'));
        }
        // Closes the box, without which askReplace() would never return.
        box->reject();
    });
    timer.start();
    ui.askReplace(nullptr, QStringLiteral("かめ.mwx"), QStringLiteral("【わたしのLOGO】"));
    EXPECT_TRUE(wrapped) << "the case needs a wrapped question";
    EXPECT_TRUE(lineStarts.isEmpty())
        << "lines broken inside words: " << lineStarts.join(" | ").toStdString();
}

TEST(QtCopyUi, TheQuestionIsJapaneseAndEachButtonGivesItsAnswer)
{
    struct Case {
        QString button;
        ReplaceAnswer answer;
    };
    // Each button gets its own QtCopyUi and its own box, so that one answer cannot influence the
    // next.
    for (const Case& c : {Case{QStringLiteral("おきかえる"), ReplaceAnswer::Replace},
                          Case{QStringLiteral("ぜんぶ おきかえる"), ReplaceAnswer::ReplaceAll},
                          Case{QStringLiteral("おきかえない"), ReplaceAnswer::Skip},
                          Case{QStringLiteral("キャンセル"), ReplaceAnswer::Cancel}}) {
        QtCopyUi ui;
        QString title;
        QString text;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text().remove(QChar(0x2060)); // the joiners inside words
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == c.button) {
                    // Stopped before the click, since one click is all the box needs.
                    timer.stop();
                    b->click();
                    // Leaves before the fallback below, which is for a box without the wanted
                    // button.
                    return;
                }
            }
            timer.stop();
            box->reject(); // unknown button text: ends as Cancel, and the check below fails
            // Rejecting the box gives Cancel, which would be the right answer when the missing
            // button is the cancel button. The emptied title makes the check fail in that case
            // too.
            title.clear();
        });
        timer.start();
        const ReplaceAnswer answer =
            ui.askReplace(nullptr, "abc.mwx", QStringLiteral("【わたしのLOGO】"));
        EXPECT_EQ(answer, c.answer) << c.button.toStdString();
        EXPECT_EQ(title, QStringLiteral("確認"));
        EXPECT_TRUE(text.contains("abc.mwx") && text.contains(QStringLiteral("【わたしのLOGO】")));
    }
}

} // namespace
