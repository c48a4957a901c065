// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/MemoFile.h"
#include "launcher/works/MemoState.h"
#include "platform/FileError.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace gallerio;
using testing_support::FakeFileSystem;
using testing_support::readBytes;
using testing_support::writeBytes;

namespace
{

// The UTF-8 byte-order mark. It contains no NUL, so building it from a plain literal keeps its
// three bytes.
const QByteArray kBom("\xEF\xBB\xBF");

class MemoFileTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    FakeFileSystem fs;
    QString path(const QString& rel) const { return tmp.path() + '/' + rel; }
};

TEST(MemoBytes, EachLineEndsInCrLfAfterTheMark)
{
    struct Case {
        QString text;
        QByteArray bytes;
    };
    // LF, CR and CRLF each count as one line break, and the last line gets a break only if it has
    // none. So "a\nb\rc\r\nd" becomes four CRLF lines, while "\r\n\r\n" stays two empty lines and
    // does not grow to three.
    for (const Case& c : {
             Case{"abc", kBom + "abc\r\n"},
             Case{"abc\r\n", kBom + "abc\r\n"},
             Case{"a\nb\rc\r\nd", kBom + "a\r\nb\r\nc\r\nd\r\n"},
             Case{"\r\n\r\n", kBom + "\r\n\r\n"},
             Case{"a\n\nb", kBom + "a\r\n\r\nb\r\n"},
             Case{QStringLiteral("かめ"), kBom + QByteArray("\xE3\x81\x8B\xE3\x82\x81\r\n")},
         })
        EXPECT_EQ(memoBytes(c.text), c.bytes) << c.text.toStdString();
}

TEST(MemoIsEmpty, NothingButBlanks)
{
    // Blank covers spaces, tabs, line breaks and the ideographic space U+3000. The answer matters
    // beyond display: a memo that is blank in this sense has its file deleted by saveMemo.
    for (const QString& blank :
         {QString(), QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r"),
          QStringLiteral("\r\n\r\n"), QStringLiteral(" "), QStringLiteral("\t\t\t\t\t\t\t\t\t"),
          QStringLiteral("\u3000"), QStringLiteral(" \t\r\n\u3000\n")})
        EXPECT_TRUE(memoIsEmpty(blank)) << blank.toStdString();
    // One visible character is enough, wherever it stands among the blanks.
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("\t.\n"),
                                QStringLiteral("\u3000かめ"), QStringLiteral("\n\n_")})
        EXPECT_FALSE(memoIsEmpty(text)) << text.toStdString();
}

TEST_F(MemoFileTest, SaveWritesTheExactBytes)
{
    saveMemo(fs, path("abc.txt"), "abc");
    EXPECT_EQ(readBytes(path("abc.txt")), kBom + "abc\r\n");
    // The second save replaces the first text and does not append to it. "a\n\n" is the line "a"
    // and one empty line, so the empty line at the end survives as a second CRLF.
    saveMemo(fs, path("abc.txt"), "a\n\n");
    EXPECT_EQ(readBytes(path("abc.txt")), kBom + "a\r\n\r\n");
}

TEST_F(MemoFileTest, AnEmptyMemoDeletesItsFile)
{
    for (const QString& text : {QString(), QStringLiteral("\r\n"), QStringLiteral("\n"),
                                QStringLiteral("\t\t"), QStringLiteral(" \u3000\r\n")}) {
        // Written anew in each pass, because the pass before deleted it and the check below would
        // then hold without a delete.
        writeBytes(path("abc.txt"), kBom + "old\r\n");
        saveMemo(fs, path("abc.txt"), text);
        EXPECT_FALSE(QFile::exists(path("abc.txt"))) << text.size();
    }
    // Nothing to delete: nothing happens.
    saveMemo(fs, path("none.txt"), "");
    EXPECT_FALSE(QFile::exists(path("none.txt")));
}

TEST_F(MemoFileTest, AMemoOfAnotherLetterCaseIsReplacedNotDoubled)
{
    // Only the upper-case name exists. The save has to find it although it was asked for abc.txt,
    // and write into that spelling; otherwise a case-sensitive disk would end up with two memos
    // for one work.
    writeBytes(path("ABC.TXT"), "old");
    saveMemo(fs, path("abc.txt"), "new");
    EXPECT_EQ(readBytes(path("ABC.TXT")), kBom + "new\r\n");
    EXPECT_FALSE(QFile::exists(path("abc.txt")));
}

// A write or delete that fails keeps the old memo whole and is said; a read-only memo (read-only
// media) keeps the edit unstored without a word.
TEST_F(MemoFileTest, AFailedWriteOrDeleteKeepsTheOldMemoWholeAndIsSaid)
{
    writeBytes(path("abc.txt"), kBom + "old\r\n");
    // Write failures are injected by folder and delete failures by file path, so the two halves of
    // this test fail independently of each other.
    fs.writeFailureFolders.insert(tmp.path());
    // A value returned by saveMemo is a failure to report; std::nullopt means there is nothing to
    // say.
    EXPECT_TRUE(saveMemo(fs, path("abc.txt"), "new text").has_value());
    EXPECT_EQ(readBytes(path("abc.txt")), kBom + "old\r\n");
    fs.removeFailures.insert(path("abc.txt"));
    EXPECT_TRUE(saveMemo(fs, path("abc.txt"), "").has_value());
    EXPECT_EQ(readBytes(path("abc.txt")), kBom + "old\r\n");
    // Hidden files are listed too, so a temporary or lock file left behind by the failed attempts
    // would show here.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"abc.txt"}));

    // With the injected write failure cleared below, the file's own permissions are what stops
    // this save. It returns std::nullopt although the edit was not stored, so a caller cannot take
    // that value as proof of a write.
    QFile::setPermissions(path("abc.txt"), QFileDevice::ReadOwner);
    fs.writeFailureFolders.clear();
    EXPECT_EQ(saveMemo(fs, path("abc.txt"), "new text"), std::nullopt);
    EXPECT_EQ(readBytes(path("abc.txt")), kBom + "old\r\n");
}

TEST_F(MemoFileTest, AFolderInTheMemosPlaceIsNoMemoAndIsNeverHarmed)
{
    // The inner folder makes abc.txt a folder with contents, so a delete or replace that went
    // through would lose something. Reading throws, while saving a text and saving an empty one
    // both leave the folder alone.
    QDir().mkpath(path("abc.txt/inner"));
    EXPECT_FALSE(fs.fileExists(path("abc.txt")));
    EXPECT_THROW(readMemoDetecting(fs, path("abc.txt")), platform::FileError);
    EXPECT_THROW(readMemoUtf8(fs, path("abc.txt")), platform::FileError);
    EXPECT_NO_THROW(saveMemo(fs, path("abc.txt"), "text"));
    EXPECT_NO_THROW(saveMemo(fs, path("abc.txt"), ""));
    EXPECT_TRUE(QFileInfo(path("abc.txt/inner")).isDir());
}

TEST_F(MemoFileTest, DetectingReaderFollowsTheMarkElseUtf8OrCodePage932)
{
    struct Case {
        QByteArray bytes;
        QString text;
    };
    // The order of the tests is a byte-order mark first, then valid UTF-8, then code page 932.
    // Line breaks become CRLF, but no break is added at the end: "a\rb\nc" gives "a\r\nb\r\nc",
    // where readMemoUtf8 would also close the last line. The UTF-16 samples hold NUL bytes, so
    // their length of 8 is passed explicitly.
    for (const Case& c : {
             Case{kBom + "abc\r\n", "abc\r\n"},
             Case{QByteArray("\xFF\xFE"
                             "a\0\n\0b\0",
                             8),
                  "a\r\nb"},
             Case{QByteArray("\xFE\xFF"
                             "\0a\0\r\0b",
                             8),
                  "a\r\nb"},
             // 日本語 and a backslash, which code page 932 keeps.
             Case{QByteArray("\x93\xFA\x96\x7B\x8C\xEA\\\r\n"), QStringLiteral("日本語\\\r\n")},
             Case{QByteArray("a\rb\nc"), "a\r\nb\r\nc"},
             Case{QByteArray(), ""},
             // UTF-8 without a mark, as editors here write it, is not read as code page 932.
             Case{QByteArray("\xE3\x81\x82\xE3\x81\x84\n"), QStringLiteral("あい\r\n")},
             // Shift_JIS kana are never valid UTF-8 (82 A0 starts with a continuation byte).
             Case{QByteArray("\x82\xA0"), QStringLiteral("あ")},
         }) {
        writeBytes(path("m.txt"), c.bytes);
        EXPECT_EQ(readMemoDetecting(fs, path("m.txt")), c.text) << c.bytes.toHex().toStdString();
    }
}

TEST(DecodeMemoDetecting, ADamagedUtf8MemoIsUtf8AndShiftJisStaysShiftJis)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
        bool lossy;
    };
    // U+FFFD stands where bytes could not be decoded as UTF-8 or UTF-16. Damaged code page 932
    // shows a middle dot instead, as the case cut short below expects.
    const QString bad = QString(QChar(0xFFFD));
    // Damage alone does not turn a memo into code page 932: three good kana and a stray 80 are
    // still read as UTF-8. Leftover bytes are replaced one by one, so a last character cut to E3
    // 81 gives two U+FFFD. In UTF-16 an odd last byte or a lone surrogate gives one, and the text
    // around it is kept.
    for (const Case& c : {
             Case{"one stray byte", QByteArray("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\x80\r\n"),
                  QStringLiteral("あいう") + bad + "\r\n", true},
             Case{"cut in the last character",
                  QByteArray("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81"),
                  QStringLiteral("あいう") + bad + bad, true},
             Case{"clean Shift_JIS", QByteArray("\x82\xD1\x81\x5B\x82\xCC\x83\x81\x83\x82\r\n"),
                  QStringLiteral("びーのメモ\r\n"), false},
             Case{"half-width Shift_JIS", QByteArray("\xB6\xD2\xB6\xD2"), QStringLiteral("ｶﾒｶﾒ"),
                  false},
             Case{"Shift_JIS cut short", QByteArray("\x82\xA0\x82"), QStringLiteral("あ・"), true},
             Case{"clean UTF-8", QByteArray("\xE3\x81\x82"), QStringLiteral("あ"), false},
             Case{"one character and a stray byte", QByteArray("\xE3\x81\x82\xFF"),
                  QStringLiteral("あ") + bad, true},
             Case{"short Shift_JIS word", QByteArray("\x83\x4A\x83\x81"), QStringLiteral("カメ"),
                  false},
             Case{"one Shift_JIS kana", QByteArray("\x82\xA9"), QStringLiteral("か"), false},
             // A byte-order mark says nothing about the bytes after it.
             Case{"marked UTF-8", kBom + "\xE3\x81\x82\r\n", QStringLiteral("あ\r\n"), false},
             Case{"marked UTF-8 with a stray byte", kBom + "\xE3\x81\x82\xFF",
                  QStringLiteral("あ") + bad, true},
             Case{"marked UTF-16 LE", QByteArray("\xFF\xFE\x42\x30\x3D\xD8\x00\xDE", 8),
                  QStringLiteral("あ") + QString::fromUcs4(U"\U0001F600"), false},
             Case{"marked UTF-16 LE with an odd last byte", QByteArray("\xFF\xFE\x42\x30\x44", 5),
                  QStringLiteral("あ") + bad, true},
             Case{"marked UTF-16 BE with an odd last byte", QByteArray("\xFE\xFF\x30\x42\x30", 5),
                  QStringLiteral("あ") + bad, true},
             Case{"marked UTF-16 LE with a lone high surrogate",
                  QByteArray("\xFF\xFE\x3D\xD8\x42\x30", 6), bad + QStringLiteral("あ"), true},
             Case{"marked UTF-16 BE with a lone low surrogate",
                  QByteArray("\xFE\xFF\x30\x42\xDE\x00", 6), QStringLiteral("あ") + bad, true},
         }) {
        const MemoText m = decodeMemoDetecting(c.bytes);
        EXPECT_EQ(m.text, c.text) << c.name;
        // lossy tells the caller that the text no longer holds what the file's bytes held, so
        // writing it back would not restore them.
        EXPECT_EQ(m.lossy, c.lossy) << c.name;
    }
}

TEST_F(MemoFileTest, Utf8ReaderRebuildsLinesOrSaysNotUtf8)
{
    struct Case {
        QByteArray bytes;
        std::optional<QString> text;
    };
    // The result has three outcomes: text with its last line closed by CRLF, an empty text for an
    // empty file or a bare mark, and std::nullopt for bytes that are not UTF-8. One bad byte
    // refuses the whole file: in the last case the good line "ok" is not handed back either.
    for (const Case& c : {
             Case{kBom + "abc", QString("abc\r\n")},
             Case{QByteArray("a\nb\r"), QString("a\r\nb\r\n")}, Case{QByteArray(), QString()},
             Case{kBom, QString()}, Case{QByteArray("\x93\xFA\x96\x7B"), std::nullopt}, // Shift_JIS
             Case{QByteArray("\xFF\xFE"
                             "a\0",
                             4),
                  std::nullopt},                      // UTF-16
             Case{kBom + "ok\r\n\xC3", std::nullopt}, // cut in a character
         }) {
        writeBytes(path("m.txt"), c.bytes);
        EXPECT_EQ(readMemoUtf8(fs, path("m.txt")), c.text) << c.bytes.toHex().toStdString();
    }
}

TEST_F(MemoFileTest, NulBytesAreKeptNotCutOff)
{
    // The length is given because a QByteArray built from the literal alone would stop at the NUL:
    // a, NUL, b, CR, LF and c make 6 bytes.
    writeBytes(path("m.txt"), kBom + QByteArray("a\0b\r\nc", 6));
    EXPECT_EQ(readMemoUtf8(fs, path("m.txt")),
              QString(QStringLiteral("a") + QChar(0) + "b\r\nc\r\n"));
    writeBytes(path("m.txt"), QByteArray("a\0b", 3));
    // The same NUL passes through the detecting reader, which adds no closing CRLF here.
    EXPECT_EQ(readMemoDetecting(fs, path("m.txt")), QString(QStringLiteral("a") + QChar(0) + "b"));
}

TEST_F(MemoFileTest, TenMegabytesOfTextReadAndTooLargeIsAnError)
{
    QByteArray big = kBom;
    const QByteArray line = QStringLiteral("かめさん、すすめ。\r\n").toUtf8();
    // Adds whole lines until the size reaches 10 MiB, so the text already ends in CRLF and the
    // reader has no break to add.
    while (big.size() < 10 * 1024 * 1024)
        big += line;
    writeBytes(path("big.txt"), big);
    const std::optional<QString> utf8 = readMemoUtf8(fs, path("big.txt"));
    ASSERT_TRUE(utf8.has_value());
    // The three bytes missing are the mark's, so no part of the text was dropped or changed in
    // length on the way.
    EXPECT_EQ(utf8->toUtf8().size(), big.size() - 3);
    EXPECT_EQ(readMemoDetecting(fs, path("big.txt")).size(), utf8->size());

    QFile huge(path("huge.txt"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte above the limit is the smallest size that must be refused. Both readers throw and
    // do not return a shortened text, which a later save could write over the full memo.
    ASSERT_TRUE(huge.resize(kMemoReadLimit + 1)); // sparse: costs no disk
    huge.close();
    EXPECT_THROW(readMemoDetecting(fs, path("huge.txt")), platform::FileError);
    EXPECT_THROW(readMemoUtf8(fs, path("huge.txt")), platform::FileError);
}

TEST_F(MemoFileTest, AnUnreadableMemoIsAFileError)
{
    writeBytes(path("locked.txt"), kBom + "x");
    // The file exists and holds valid text, so the exception comes from the injected failure. An
    // unreadable memo must not look like an empty one.
    fs.readFailures.insert(path("locked.txt"));
    EXPECT_THROW(readMemoDetecting(fs, path("locked.txt")), platform::FileError);
    EXPECT_THROW(readMemoUtf8(fs, path("locked.txt")), platform::FileError);
}

TEST(TsaveTarget, ByMemoKind)
{
    // MNOW and DNOW carry their own leading slash and are appended to the folder as they are.
    // WorkMemo picks MNOW; DateMemo and a tag outside the two known ones pick DNOW.
    MemoState s;
    s.MNOW = "/abc.txt";
    s.DNOW = "/2020_03_17.txt";
    s.tag = DateMemo;
    EXPECT_EQ(tsaveTarget(s, "/w"), "/w/2020_03_17.txt");
    s.tag = MemoKind(3); // a tag beyond the two the form sets
    EXPECT_EQ(tsaveTarget(s, "/w"), "/w/2020_03_17.txt");
    s.tag = WorkMemo;
    EXPECT_EQ(tsaveTarget(s, "/w"), "/w/abc.txt");
    // With MNOW empty the path is just the folder, and its extension is replaced: "/w.d" loses
    // ".d" and becomes "/w.txt", beside the folder and not in it.
    s.MNOW.clear();
    EXPECT_EQ(tsaveTarget(s, "/w.d"), "/w.txt") << "the extension rule applies to the whole path";
    EXPECT_EQ(tsaveTarget(MemoState{}, QString()), QString());
}

TEST_F(MemoFileTest, TsaveWritesOnlyAnEditedPane)
{
    MemoState s;
    s.tag = WorkMemo;
    s.MNOW = "/abc.txt";
    // BKTEXT is the text the pane is compared with to decide whether it was edited.
    s.BKTEXT = "old\r\n";
    writeBytes(path("abc.txt"), "old\r\n"); // no mark: written by another program

    // Pane and BKTEXT agree, so the file stays as the other program left it. The mark missing from
    // its bytes would reveal a needless rewrite, since a save adds one.
    EXPECT_EQ(tsave(fs, s, tmp.path(), "old\r\n"), TsaveResult::Unchanged);
    EXPECT_TRUE(fs.writes.isEmpty());
    EXPECT_EQ(readBytes(path("abc.txt")), "old\r\n");

    EXPECT_EQ(tsave(fs, s, tmp.path(), "abc"), TsaveResult::Saved);
    EXPECT_EQ(readBytes(path("abc.txt")), kBom + "abc\r\n");

    // Clearing the pane counts as an edit, and deleting the file is reported as Saved, like a
    // write.
    EXPECT_EQ(tsave(fs, s, tmp.path(), ""), TsaveResult::Saved);
    EXPECT_FALSE(QFile::exists(path("abc.txt")));

    // Without a folder and a memo name the target is an empty path, so the typed text has nowhere
    // to go and the result says so.
    EXPECT_EQ(tsave(fs, MemoState{}, QString(), "typed"), TsaveResult::EmptyPane);
}

} // namespace

namespace
{

// Two windows (two processes) that loaded one memo save their edits at one instant, round after
// round: the memo ends with both texts.
TEST_F(MemoFileTest, TwoWindowsSavingOneMemoAtOneInstantKeepBothTexts)
{
    const QString memo = path("abc.txt");
    int lost = 0;
    // Losing a text depends on how the two processes interleave, so a single round would prove
    // little. Each round starts again from the same "old" memo.
    for (int round = 0; round < 40; ++round) {
        writeBytes(memo, memoBytes("old"));
        MemoState state;
        state.tag = WorkMemo;
        state.BKF = memo;
        state.BKTEXT = "old\r\n";
        // The first two values tell whether the file existed when it was loaded and which bytes it
        // held. Both children inherit this same picture, so the one that saves second finds a file
        // that differs from it.
        state.shown = {true, readBytes(memo), false, false};
        // The pipe serves as a starting signal. No byte is sent: both children block in read until
        // the last write end is closed. The parent waits 20 ms before closing its own, to give
        // them time to get there.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2];
        for (int i = 0; i < 2; ++i) {
            children[i] = ::fork();
            // The child has to close its copy of the write end first, or its own read would never
            // see the end of the pipe. It leaves through _exit, so destructors inherited from the
            // parent, such as the one that removes the temporary folder, do not run in it.
            if (children[i] == 0) {
                ::close(go[1]);
                char c = 0;
                // Both wait for the pipe's end, which reaches them at once.
                [[maybe_unused]] const ssize_t n = ::read(go[0], &c, 1);
                // The real file system, because the locking between two processes is what is under
                // test.
                platform::FileSystem files;
                saveIfEdited(files, state, memo, i ? "window B\r\n" : "window A\r\n");
                ::_exit(0);
            }
        }
        ::close(go[0]);
        ::usleep(20000);
        ::close(go[1]);
        for (const pid_t child : children)
            ::waitpid(child, nullptr, 0);
        const QByteArray now = readBytes(memo);
        // The comparison yields 0 or 1, so lost counts the rounds in which at least one window's
        // text is missing.
        lost += !(now.contains("window A") && now.contains("window B"));
    }
    EXPECT_EQ(lost, 0) << "rounds that lost a text";
    // Lock files may be hidden, so the listing includes those; none may stay beside the memo after
    // the last save.
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Hidden | QDir::Files).filter("lock").isEmpty());
}

} // namespace

namespace
{

// Another PC's save lands between this one's compare and its replace, as when the lock beside
// the memo does not hold on a file server.
class MeddledFileSystem : public platform::FileSystem
{
public:
    QString memo;
    QByteArray theirs;
    // Limits the interference to one write, so a second attempt by the same save meets an
    // undisturbed file.
    bool done = false;

protected:
    // Called at steps of a write. At Synced for the memo's path, the other PC's bytes are put
    // straight onto the disk by the test helper, which does not pass through this object.
    void writeStep(platform::WriteStep step, const QString& path) override
    {
        if (step == platform::WriteStep::Synced && path == memo && !done) {
            done = true;
            writeBytes(memo, theirs);
        }
    }
};

} // namespace

TEST_F(MemoFileTest, ASaveThatLandsBetweenTheCompareAndTheReplaceKeepsBothTexts)
{
    // Covers a memo that changes after it was loaded and a memo that appears where there was none.
    // The second case has no old bytes to compare with, only the fact that the file was absent.
    for (const bool existed : {true, false}) {
        const QString memo = path("abc.txt");
        // Clears what the first pass left, so that the second really starts without a file.
        QFile::remove(memo);
        if (existed)
            writeBytes(memo, memoBytes("old"));
        MemoState state;
        state.tag = WorkMemo;
        state.BKF = memo;
        state.BKTEXT = existed ? "old\r\n" : "";
        state.shown = {existed, existed ? readBytes(memo) : QByteArray(), false, false};
        MeddledFileSystem files;
        files.memo = memo;
        files.theirs = memoBytes("window B");
        const MemoSaveResult saved = saveIfEdited(files, state, memo, "window A\r\n");
        // Keeping both texts counts as a normal save: the edit is reported and the failure text
        // stays empty.
        EXPECT_TRUE(saved.edited);
        EXPECT_EQ(saved.failure, QString());
        const QByteArray now = readBytes(memo);
        EXPECT_TRUE(now.contains("window A") && now.contains("window B")) << existed;
    }
}
