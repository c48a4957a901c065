// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/WorkSearch.h"
#include "tests/support/Fakes.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gallerio;
using testing_support::writeBytes;

namespace
{

// The UTF-8 byte order mark. The memos written with it are read as UTF-8; the Shift_JIS one below
// goes without.
const QByteArray kBom("\xEF\xBB\xBF");

// Counts the files read, to show that memos are read once per folder.
class CountingFileSystem : public testing_support::FakeFileSystem
{
public:
    QByteArray readFile(const QString& path, qint64 maxBytes) const override
    {
        // Noted before the read is passed on, so a read that fails is counted too. The override is
        // const, hence the mutable list.
        reads << path;
        return FakeFileSystem::readFile(path, maxBytes);
    }
    mutable QStringList reads;
};

struct FoldCase {
    const char* name;
    QString text;
    QString folded;
};

// googletest finds this overload by the argument's type and prints the case's name; without it a
// failure would show the bytes of the struct.
void PrintTo(const FoldCase& c, std::ostream* os)
{
    *os << c.name;
}

class Fold : public ::testing::TestWithParam<FoldCase>
{
};

TEST_P(Fold, MeetsTheOrdinaryHiraganaForm)
{
    // Folding can shorten a text: the six half-width characters of ｶﾞﾒﾊﾟﾝ become the four of がめぱん,
    // since each sound mark joins its letter. A position in the folded text is therefore no
    // position in the original.
    EXPECT_EQ(WorkSearch::fold(GetParam().text), GetParam().folded);
}

// The function at the end makes the case's name part of the test's name, so names must be unique
// and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, Fold,
    ::testing::Values(
        FoldCase{"Katakana", QStringLiteral("カメ"), QStringLiteral("かめ")},
        FoldCase{"HalfWidthKatakana", QStringLiteral("ｶﾒ"), QStringLiteral("かめ")},
        FoldCase{"HalfWidthSoundMarks", QStringLiteral("ｶﾞﾒﾊﾟﾝ"), QStringLiteral("がめぱん")},
        FoldCase{"SmallKanaAndVu", QStringLiteral("ァヴヵ"), QStringLiteral("ぁゔゕ")},
        FoldCase{"LongVowelMarkStays", QStringLiteral("ケーキ"), QStringLiteral("けーき")},
        FoldCase{"FullWidthLetters", QStringLiteral("ＡＢＣ１２"), QStringLiteral("abc12")},
        FoldCase{"LetterCase", QStringLiteral("Turtle"), QStringLiteral("turtle")},
        FoldCase{"KanjiAndHiraganaStay", QStringLiteral("亀のかめ"), QStringLiteral("亀のかめ")}),
    [](const ::testing::TestParamInfo<FoldCase>& info) { return std::string(info.param.name); });

// A folder whose works are named or described with turtles in several spellings.
class WorkSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = tmp.path();
        // A memo belongs to the work with the same base name: うみ.txt to うみ.mwx. かめ and ﾀｰﾄﾙ get no
        // memo and can be found by name alone.
        for (const QString& item : items)
            writeBytes(folder + "/" + item, "MWX");
        writeBytes(folder + "/うみ.txt", kBom + "カメがおよぐ\r\n");
        // A memo another program wrote in Shift_JIS with half-width katakana: ｶﾒ ﾉ ｴ
        writeBytes(folder + "/そら.txt", "\xB6\xD2 \xC9 \xB4\r\n");
        writeBytes(folder + "/Robot.txt", kBom + "ＡＢＣ ロボット\r\n");
    }
    QTemporaryDir tmp;
    QString folder;
    CountingFileSystem fs;
    // The order matters, since the results are compared as lists and come in the order of the
    // items.
    const QStringList items{QStringLiteral("うみ.mwx"), QStringLiteral("かめ.mwx"),
                            QStringLiteral("そら.mwx"), QStringLiteral("Robot.MWX"),
                            QStringLiteral("ﾀｰﾄﾙ.mwx")};
};

struct QueryCase {
    const char* name;
    QString query;
    QStringList found;
};

void PrintTo(const QueryCase& c, std::ostream* os)
{
    *os << c.name;
}

// WorkSearchTest is already a googletest Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Queries : public WorkSearchTest, public ::testing::WithParamInterface<QueryCase>
{
};

TEST_P(Queries, FindWorksByNameOrMemo)
{
    WorkSearch search;
    search.load(fs, folder, items);
    EXPECT_EQ(search.filter(items, GetParam().query), GetParam().found);
}

// What any spelling of かめ must find: うみ through its katakana memo, かめ through its name, and そら
// through its half-width Shift_JIS memo.
const QStringList kTurtles{QStringLiteral("うみ.mwx"), QStringLiteral("かめ.mwx"),
                           QStringLiteral("そら.mwx")};

// The queries are folded just as names and memos are, so カメ and ｶﾒ find what かめ finds. "mwx" finds
// nothing though every item ends in it, and a query of only a full-width and an ordinary space
// counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Typed, Queries,
    ::testing::Values(
        QueryCase{"Hiragana", QStringLiteral("かめ"), kTurtles},
        QueryCase{"Katakana", QStringLiteral("カメ"), kTurtles},
        QueryCase{"HalfWidth", QStringLiteral("ｶﾒ"), kTurtles},
        QueryCase{"FullWidthLettersInAMemo", QStringLiteral("abc"), {QStringLiteral("Robot.MWX")}},
        QueryCase{"NameInOtherCase", QStringLiteral("ROBOT"), {QStringLiteral("Robot.MWX")}},
        QueryCase{"HalfWidthName", QStringLiteral("たーとる"), {QStringLiteral("ﾀｰﾄﾙ.mwx")}},
        QueryCase{"TheExtensionIsNoPartOfTheName", QStringLiteral("mwx"), {}},
        QueryCase{"NothingMatches", QStringLiteral("くじら"), {}},
        QueryCase{"BlanksKeepEverything",
                  QStringLiteral("　 "),
                  {QStringLiteral("うみ.mwx"), QStringLiteral("かめ.mwx"),
                   QStringLiteral("そら.mwx"), QStringLiteral("Robot.MWX"),
                   QStringLiteral("ﾀｰﾄﾙ.mwx")}}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

TEST_F(WorkSearchTest, MemosAreReadOncePerFolder)
{
    WorkSearch search;
    search.load(fs, folder, items);
    // (A memo that is not UTF-8 is read a second time by the detecting reader.)
    EXPECT_EQ(QSet<QString>(fs.reads.begin(), fs.reads.end()).size(), 3)
        << fs.reads.join(", ").toStdString();
    EXPECT_TRUE(search.isLoaded(folder));

    // From here on a repeated load with the same items, and the filtering after it, must do
    // without the file system.
    fs.reads.clear();
    search.load(fs, folder, items);
    search.filter(items, QStringLiteral("かめ"));
    EXPECT_TRUE(fs.reads.isEmpty()) << fs.reads.join(", ").toStdString();

    // A work that came meanwhile is read alone; one that went is forgotten.
    writeBytes(folder + "/くも.mwx", "MWX");
    writeBytes(folder + "/くも.txt", kBom + "かめ みたい\r\n");
    // The new list both drops うみ and adds くも, so one load has to forget an entry and read another.
    QStringList now = items;
    now.removeAll(QStringLiteral("うみ.mwx"));
    now << QStringLiteral("くも.mwx");
    search.load(fs, folder, now);
    // The whole list is compared, so a second read of the new memo would fail as much as a read of
    // an old one.
    EXPECT_EQ(fs.reads, QStringList{folder + "/くも.txt"});
    EXPECT_EQ(search.filter(now, QStringLiteral("カメ")),
              QStringList({QStringLiteral("かめ.mwx"), QStringLiteral("そら.mwx"),
                           QStringLiteral("くも.mwx")}));
}

TEST_F(WorkSearchTest, TypingOnAndBackFindsWhatAFreshSearchFinds)
{
    WorkSearch typed;
    typed.load(fs, folder, items);
    // The queries grow, shrink, change and become empty. かめが matches only うみ, by its memo, so
    // going back to か must bring back the others: a search that merely narrowed its last result
    // would lose them. A search made anew for each query gives the expected answer.
    for (const char* q : {"か", "かめ", "かめが", "か", "め", "", "ろ", "ろぼっと", "ro"}) {
        WorkSearch fresh;
        fresh.load(fs, folder, items);
        const QString query = QString::fromUtf8(q);
        EXPECT_EQ(typed.filter(items, query), fresh.filter(items, query)) << q;
    }
    // Other items (a work came meanwhile) are looked at anew.
    writeBytes(folder + "/かめかめ.mwx", "MWX");
    // Only the added work holds かめか, so a result kept from the earlier items could not contain it.
    const QStringList more = QStringList(items) << QStringLiteral("かめかめ.mwx");
    typed.load(fs, folder, more);
    EXPECT_TRUE(typed.filter(more, QStringLiteral("かめか")).contains("かめかめ.mwx"));
}

TEST_F(WorkSearchTest, ASavedMemoIsSearchedAtOnceAndADeletedOneNoLonger)
{
    WorkSearch search;
    search.load(fs, folder, items);
    const QString robotMemo = folder + "/Robot.txt";

    writeBytes(robotMemo, kBom + "ウサギ\r\n");
    // The filter works on the text taken in at load, so the rewritten memo stays unknown until
    // memoChanged is called for it.
    EXPECT_TRUE(search.filter(items, QStringLiteral("うさぎ")).isEmpty()) << "not yet told";
    search.memoChanged(fs, robotMemo);
    EXPECT_EQ(search.filter(items, QStringLiteral("うさぎ")),
              QStringList{QStringLiteral("Robot.MWX")});

    QFile::remove(folder + "/うみ.txt");
    // The same call serves for a deleted memo: its old text is dropped, and うみ, whose name does
    // not hold かめ, is no longer found.
    search.memoChanged(fs, folder + "/うみ.txt");
    EXPECT_EQ(search.filter(items, QStringLiteral("かめ")),
              QStringList({QStringLiteral("かめ.mwx"), QStringLiteral("そら.mwx")}));

    // A memo of another folder changes nothing here.
    fs.reads.clear();
    // The file name equals that of a memo loaded here, so it is the folder that must tell them
    // apart; no read may follow.
    search.memoChanged(fs, tmp.path() + "/other/Robot.txt");
    EXPECT_TRUE(fs.reads.isEmpty());
}

TEST_F(WorkSearchTest, AnotherFolderStartsAfreshAndAnUnreadableMemoLeavesTheName)
{
    WorkSearch search;
    search.load(fs, folder, items);
    QTemporaryDir other;
    writeBytes(other.path() + "/かめ.mwx", "MWX");
    writeBytes(other.path() + "/かめ.txt", kBom + "うさぎ\r\n");
    // The memo exists, but reading it is made to fail. This must be set before the load, which is
    // when memos are read.
    fs.readFailures.insert(other.path() + "/かめ.txt");
    const QStringList otherItems{QStringLiteral("かめ.mwx")};
    search.load(fs, other.path(), otherItems);
    // One search holds one folder at a time: loading the second gives up the first.
    EXPECT_FALSE(search.isLoaded(folder));
    // The memo's text could not be had, so its word finds nothing, yet the work stays in the
    // search and the next check finds it by name.
    EXPECT_TRUE(search.filter(otherItems, QStringLiteral("うさぎ")).isEmpty());
    EXPECT_EQ(search.filter(otherItems, QStringLiteral("カメ")), otherItems);
    // Items never loaded are matched by name.
    EXPECT_EQ(search.filter({QStringLiteral("ウミガメ.mwx")}, QStringLiteral("がめ")),
              QStringList{QStringLiteral("ウミガメ.mwx")});
}

} // namespace
