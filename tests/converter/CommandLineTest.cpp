// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WriterMark.h"
#include "portable/TextCodec.h"
#include "tests/support/Fakes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <map>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using testing_support::readBytes;
using testing_support::writeBytes;

namespace
{

// Runs the converter program as a child process on a throwaway site and judges it by exit code,
// printed lines and the bytes left on disk. The fixture builds the tree and keeps the bytes of its
// pages before a test body starts; a test may then add or remove files, call recodio() with the
// arguments and pick report lines with lineFor(). Expected pages come from utf8Page(), given the
// same text as sjisPage(), so one comparison covers the byte-order mark, the label and the line
// breaks. The exit codes expected are 0 for a run without errors, 1 when something could not be
// read and 2 for a wrong command line.
const QByteArray kBom("\xEF\xBB\xBF");

// The page as it stands before a run: lines end in a bare LF and the meta tag names Shift_JIS.
// utf8Page() is the same page as a conversion must leave it.
QByteArray sjisPage(const QString& body)
{
    return portable::encodeCp932(
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
                       "\n<p>%1</p>\n")
            .arg(body));
}

QByteArray utf8Page(const QString& body)
{
    // arg() and toUtf8() bind tighter than the plus, so the mark is joined on as raw bytes after
    // the text has been encoded.
    return kBom + QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                 "charset=UTF-8\">\r\n<p>%1</p>\r\n")
                      .arg(body)
                      .toUtf8();
}

struct Outcome {
    // -1 stands for "no exit code": the program did not start, did not end in time or crashed. No
    // test expects it, so such a run fails every status check.
    int status = -1;
    QString out;
};

// A small class site: pages in subfolders, a style sheet, a page already in UTF-8, one that
// cannot be told apart, a link out of the tree, and pages that cannot be read (even by root):
// a pipe and a link to nowhere. A folder named like a page is walked as a folder.
class RecodioCommand : public ::testing::Test
{
protected:
    // The snapshot comes last and covers only the files made by write(). The links and the pipe
    // stay out of it: reading a pipe that nobody writes to would block the test.
    void SetUp() override
    {
        QDir(m_root.path()).mkpath(QStringLiteral("site/sub/deeper"));
        QDir(m_root.path()).mkpath(QStringLiteral("site/album.html"));
        write("site/index.htm", sjisPage(QStringLiteral("ようこそ")));
        // The ending in capitals checks that page names are matched in any case.
        write("site/sub/page.HTML", sjisPage(QStringLiteral("さくひん")));
        // Has a label of its own kind but is no page: a run leaves it alone unless --include names
        // *.css.
        write("site/sub/deeper/style.css",
              portable::encodeCp932(
                  QStringLiteral("@charset \"Shift_JIS\";\np { content: \"かめ\"; }\n")));
        write("site/album.html/photo.htm", sjisPage(QStringLiteral("しゃしん")));
        write("site/utf8.htm", utf8Page(QStringLiteral("もう")));
        // Written and labelled just like a page that gets converted, so only its name can keep it
        // out.
        write("site/notes.txt", sjisPage(QStringLiteral("メモ")));
        // Each of the four bytes is a character of its own in CP932 (the range A1 to DF), yet they
        // also form two valid UTF-8 pairs, C3 B0 and CF B0. The label alone must not decide.
        write("site/kana.htm", QByteArray("<meta charset=\"Shift_JIS\">\n\xC3\xB0\xCF\xB0\n"));
        // Lies beside the site folder, so a run on "site" can reach it only through the link made
        // below.
        write("outside.htm", sjisPage(QStringLiteral("そと")));
        QFile::link(path("outside.htm"), path("site/sub/outside.htm"));
        QFile::link(path("site/nowhere"), path("site/dangling.htm"));
        ::mkfifo(QFile::encodeName(path("site/sub/pipe.htm")).constData(), 0644);
        // A page that a test adds later joins m_pages but gets no entry here; m_before[name] would
        // then give an empty array, so such a test must keep the bytes itself.
        for (const QString& name : m_pages)
            m_before[name] = readBytes(path(name));
    }

    QString path(const QString& name) const { return m_root.filePath(name); }
    // Also records the name for the "nothing changed" loops. Files that are not to be compared are
    // made with writeBytes() directly.
    void write(const QString& name, const QByteArray& bytes)
    {
        writeBytes(path(name), bytes);
        m_pages << name;
    }

    // Starts the program in m_root, so that a relative argument such as "site" is found and the
    // report shows names as short as those the tests use.
    Outcome recodio(const QStringList& arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_root.path());
        process.start(QStringLiteral(RECODIO_PROGRAM), arguments);
        // A program that tried to read its input would get end of file at once instead of waiting.
        process.closeWriteChannel();
        Outcome run;
        // False after a minute or when the program could not start; the status is then still -1.
        // The destructor of QProcess kills a child that is still running.
        if (!process.waitForFinished(60000))
            return run;
        // After a crash exitCode() means nothing, so it is not passed on.
        run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        return run;
    }

    // The line the program printed for a page.
    static QString lineFor(const QString& out, const QString& shown)
    {
        // The name must fill a whole field: two spaces before it, and two spaces or the end of the
        // line after it. A longer path that merely contains the name does not match, nor does the
        // closing list, where a full-width bracket follows the name directly.
        for (const QString& line : out.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("  ") + shown + QStringLiteral("  ")) ||
                line.endsWith(QStringLiteral("  ") + shown))
                return line;
        }
        // An empty string fails startsWith() and contains(), so a missing line fails those checks;
        // tests that want no line ask for isEmpty().
        return {};
    }

    // googletest builds a new fixture for each test, so every test has its own tree, removed with
    // this member.
    QTemporaryDir m_root;
    QStringList m_pages;
    std::map<QString, QByteArray> m_before;
};

TEST_F(RecodioCommand, CheckTellsWhatItWouldDoAndChangesNothing)
{
    const Outcome run = recodio({QStringLiteral("--check"), QStringLiteral("site")});
    EXPECT_EQ(run.status, 1) << run.out.toStdString(); // the pipe and the dangling link
    // Includes outside.htm, which the run could have reached through the link.
    for (const QString& name : m_pages)
        EXPECT_EQ(readBytes(path(name)), m_before[name]) << name.toStdString();
    EXPECT_TRUE(lineFor(run.out, "site/index.htm").startsWith(QStringLiteral("変換する")));
    EXPECT_TRUE(lineFor(run.out, "site/index.htm").contains(QStringLiteral("CP932")));
    EXPECT_TRUE(
        lineFor(run.out, "site/album.html/photo.htm").startsWith(QStringLiteral("変換する")));
    EXPECT_TRUE(lineFor(run.out, "site/utf8.htm").startsWith(QStringLiteral("そのまま")));
    EXPECT_TRUE(lineFor(run.out, "site/kana.htm").startsWith(QStringLiteral("そのまま")));
    EXPECT_TRUE(lineFor(run.out, "site/sub/outside.htm").contains(QStringLiteral("ツリーの外")));
    EXPECT_TRUE(lineFor(run.out, "site/sub/pipe.htm").startsWith(QStringLiteral("エラー")));
    EXPECT_TRUE(lineFor(run.out, "site/dangling.htm").startsWith(QStringLiteral("エラー")));
    EXPECT_TRUE(lineFor(run.out, "site/sub/deeper/style.css").isEmpty()); // not included
    EXPECT_TRUE(lineFor(run.out, "site/notes.txt").isEmpty());
    // Converted: index.htm, page.HTML and photo.htm. Kept: utf8.htm, kana.htm and the link
    // outside.htm. Errors: the pipe and the dangling link.
    EXPECT_TRUE(run.out.contains(QStringLiteral("3 個を変換します、3 個はそのまま、2 個はエラー")))
        << run.out.toStdString();
}

TEST_F(RecodioCommand, ConvertRewritesTheTreeKeepsTheRestAndFailsForUnreadablePages)
{
    const Outcome run = recodio({QStringLiteral("--convert"), QStringLiteral("--include"),
                                 QStringLiteral("*.css"), QStringLiteral("site")});
    // The two unreadable entries make the status 1, yet the pages are converted all the same: an
    // error does not stop the batch.
    EXPECT_EQ(run.status, 1) << run.out.toStdString();
    EXPECT_EQ(readBytes(path("site/index.htm")), utf8Page(QStringLiteral("ようこそ")));
    EXPECT_EQ(readBytes(path("site/sub/page.HTML")), utf8Page(QStringLiteral("さくひん")));
    EXPECT_EQ(readBytes(path("site/album.html/photo.htm")), utf8Page(QStringLiteral("しゃしん")));
    EXPECT_EQ(readBytes(path("site/sub/deeper/style.css")),
              kBom +
                  QStringLiteral("@charset \"UTF-8\";\r\np { content: \"かめ\"; }\r\n").toUtf8());
    // Kept: already UTF-8, not included, not one plausible reading, out of the tree.
    for (const char* kept : {"site/utf8.htm", "site/notes.txt", "site/kana.htm", "outside.htm"})
        EXPECT_EQ(readBytes(path(kept)), m_before[kept]) << kept;
    // The link must still be a link and not have been replaced by a converted copy; the loop above
    // checks that its target kept its bytes.
    EXPECT_TRUE(QFileInfo(path("site/sub/outside.htm")).isSymLink());
    // Four are the three pages of the check plus style.css, which --include brings in.
    EXPECT_TRUE(run.out.contains(QStringLiteral("4 個を変換、3 個はそのまま、2 個はエラー")))
        << run.out.toStdString();
    // The pages kept for their text are listed after the batch.
    const qsizetype list = run.out.indexOf(QStringLiteral("次のファイルは"));
    // Must stop here when the heading is missing: mid(-1) gives the whole output, and the report
    // line of kana.htm would then satisfy the next check.
    ASSERT_GE(list, 0);
    EXPECT_TRUE(run.out.mid(list).contains(QStringLiteral("site/kana.htm")));
    // No temporary may be left in the site folder. Their names start with a dot, hence
    // QDir::Hidden.
    EXPECT_EQ(QDir(path("site"))
                  .entryList(QDir::Hidden | QDir::Files | QDir::NoDotAndDotDot)
                  .filter(QStringLiteral("recodio")),
              QStringList());
}

// After the batch, the pages a teacher must handle by hand are named with the reason: those
// without a declaration as well as those whose text cannot be read; a page already in UTF-8 is
// not one of them.
TEST_F(RecodioCommand, PagesKeptForTheTeacherAreListedWithTheirReasons)
{
    const QByteArray plain = portable::encodeCp932(QStringLiteral("<p>せんせいへ</p>\n"));
    write("site/plain.htm", plain);
    // The check runs first, on the untouched tree. The conversion then changes other pages but not
    // the listed ones, so both runs must name the same two.
    for (const char* mode : {"--check", "--convert"}) {
        const Outcome run = recodio({QString::fromLatin1(mode), QStringLiteral("site")});
        const qsizetype list = run.out.indexOf(QStringLiteral("次のファイルは"));
        ASSERT_GE(list, 0) << mode << run.out.toStdString();
        // mid(1) drops the heading, leaving one entry for each line.
        const QStringList listed = run.out.mid(list).split(QLatin1Char('\n')).mid(1);
        EXPECT_TRUE(listed.contains(QStringLiteral("  site/plain.htm（charset の指定がない）")))
            << mode << run.out.toStdString();
        EXPECT_TRUE(
            listed.contains(QStringLiteral("  site/kana.htm（文字コードを一つに決められない）")))
            << mode << run.out.toStdString();
        EXPECT_FALSE(run.out.mid(list).contains(QStringLiteral("utf8.htm"))) << mode;
    }
    EXPECT_EQ(readBytes(path("site/plain.htm")), plain);
}

TEST_F(RecodioCommand, TreeWithoutUnreadablePagesSucceedsAndASecondRunHasNothingToDo)
{
    // These two cause the exit code 1. The link out of the tree stays, which shows that a kept
    // entry is no error.
    QFile::remove(path("site/sub/pipe.htm"));
    QFile::remove(path("site/dangling.htm"));
    EXPECT_EQ(recodio({QStringLiteral("--convert"), QStringLiteral("site")}).status, 0);
    const Outcome again = recodio({QStringLiteral("--check"), QStringLiteral("site")});
    EXPECT_EQ(again.status, 0);
    // The pages converted by the first run now count as already UTF-8, so converting is stable
    // when repeated.
    EXPECT_TRUE(again.out.contains(QStringLiteral("0 個を変換します"))) << again.out.toStdString();
}

// A folder that is not there is an error like a page that cannot be read: reported first,
// counted, exit 1.
TEST_F(RecodioCommand, MissingFolderIsReportedFirstAndCounted)
{
    const Outcome run = recodio({QStringLiteral("--check"), QStringLiteral("missing")});
    EXPECT_EQ(run.status, 1);
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Guards the indexing below: one line for the folder and one for the totals, nothing more.
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("エラー  missing"))) << run.out.toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("0 個を変換します、0 個はそのまま、1 個はエラー"));
}

// "--" ends the options; a name with a line break stays on its one line.
TEST_F(RecodioCommand, DoubleDashAndNamesWithLineBreaks)
{
    // Without the "--" this name would look like an option because of its dash.
    QDir(m_root.path()).mkpath(QStringLiteral("-site"));
    write("-site/two\nlines.htm", sjisPage(QStringLiteral("かめ")));
    const Outcome run =
        recodio({QStringLiteral("--check"), QStringLiteral("--"), QStringLiteral("-site")});
    EXPECT_EQ(run.status, 0) << run.out.toStdString();
    const QStringList lines = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One page and the totals. A line break printed as it is would make three lines.
    ASSERT_EQ(lines.size(), 2) << run.out.toStdString();
    // The name on disk holds a real line feed; the program prints it as two characters, a
    // backslash and an n.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("変換する  -site/two\\nlines.htm  (")))
        << run.out.toStdString();
}

// What killed runs left beside the pages is removed by the next run that converts: ours by the
// mark, of this machine's ended processes, or a day old when the run cannot be told.
TEST_F(RecodioCommand, ConvertRemovesTheTemporariesOfEndedRuns)
{
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForStarted());
    // Read while QProcess still knows the number: once the process has finished, processId() gives
    // 0.
    const qint64 gone = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    const QByteArray machine = platform::writer_mark::thisMachine();
    // The shape of a marked temporary: a dot, the page's name, ".recodio-", the process number,
    // the machine and a random-looking end.
    const QString endedRun =
        QStringLiteral("site/sub/.page.HTML.recodio-%1-%2-a1b2c3").arg(gone).arg(QString(machine));
    // Carries the number of this test process, which is alive for as long as the program runs, so
    // the file counts as in use.
    const QString running = QStringLiteral("site/.index.htm.recodio-%1-%2-d4e5f6")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QString(machine));
    // The process number says nothing about another machine, and the file is new, so it must stay.
    const QString otherMachine =
        QStringLiteral("site/.index.htm.recodio-%1-elsewhere-g7h8i9").arg(gone);
    // Has neither process nor machine in its name; only its age can decide.
    const QString oldUnmarked = QStringLiteral("site/.index.htm.recodio-j1k2l3");
    const QString notOurs = QStringLiteral("site/.index.htm.backup");
    for (const QString& name : {endedRun, running, otherMachine, oldUnmarked, notOurs})
        writeBytes(path(name), "half");
    // Access and modification time, both 2 * 86400 = 172800 seconds back, well past the limit of
    // one day.
    const struct timeval twoDaysAgo[2] = {{::time(nullptr) - 2 * 86400, 0},
                                          {::time(nullptr) - 2 * 86400, 0}};
    ::utimes(QFile::encodeName(path(oldUnmarked)).constData(), twoDaysAgo);

    // The check has to come first, while the leftovers are still there to be spared.
    recodio({QStringLiteral("--check"), QStringLiteral("site")});
    EXPECT_TRUE(QFile::exists(path(endedRun))) << "a check changes nothing";
    recodio({QStringLiteral("--convert"), QStringLiteral("site")});
    EXPECT_FALSE(QFile::exists(path(endedRun)));
    EXPECT_FALSE(QFile::exists(path(oldUnmarked)));
    EXPECT_TRUE(QFile::exists(path(running)));
    EXPECT_TRUE(QFile::exists(path(otherMachine)));
    EXPECT_TRUE(QFile::exists(path(notOurs)));
}

// Names in code page 932 bytes, from an old site unzipped as it was, are named by their bytes,
// never dropped; a file reached twice (a link and its target) is reported once.
TEST_F(RecodioCommand, OddNamesAreNamedAndEveryFileIsReportedOnce)
{
    // These bytes are not valid UTF-8, so the path is kept as bytes and the file is made with
    // open() rather than through a QString name.
    const QByteArray kame = QFile::encodeName(path("site")) + "/\x82\xa9\x82\xdf.htm";
    {
        const int fd = ::open(kame.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray bytes = sjisPage(QStringLiteral("かめ"));
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
    }
    QFile::link(path("site/index.htm"), path("site/again.htm"));
    const Outcome run = recodio({QStringLiteral("--check"), QStringLiteral("site")});
    // Kept although its content is a page that could be converted; each byte of the name outside
    // ASCII is shown as \x and two hex digits.
    EXPECT_TRUE(run.out.contains(QStringLiteral("そのまま  site/\\x82\\xa9\\x82\\xdf.htm  (")))
        << run.out.toStdString();
    const bool link = !lineFor(run.out, "site/again.htm").isEmpty();
    const bool target = !lineFor(run.out, "site/index.htm").isEmpty();
    // Which of the two names is reported is left open, but it must be exactly one: both would be a
    // double report, neither a lost file.
    EXPECT_TRUE(link != target) << run.out.toStdString();
}

TEST_F(RecodioCommand, UnreadableFolderIsAnError)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    // With the other two errors gone, the exit code 1 can only come from the locked folder.
    QFile::remove(path("site/sub/pipe.htm"));
    QFile::remove(path("site/dangling.htm"));
    QDir(m_root.path()).mkpath(QStringLiteral("site/locked"));
    ::chmod(QFile::encodeName(path("site/locked")).constData(), 0);
    // The mode is put back right after the run, before any check, so that the folder can be listed
    // again when m_root is removed.
    const Outcome run = recodio({QStringLiteral("--check"), QStringLiteral("site")});
    ::chmod(QFile::encodeName(path("site/locked")).constData(), 0755);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(lineFor(run.out, "site/locked").startsWith(QStringLiteral("エラー")))
        << run.out.toStdString();
}

struct UsageCase {
    // Also becomes the end of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    QStringList arguments;
};

// googletest finds this by the argument's type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

class Usage : public RecodioCommand, public ::testing::WithParamInterface<UsageCase>
{
};

TEST_P(Usage, MistakesChangeNothingAndExitTwo)
{
    // Distinct from 1, so a caller can tell a wrong command line from pages that could not be
    // read.
    EXPECT_EQ(recodio(GetParam().arguments).status, 2);
    for (const QString& name : m_pages)
        EXPECT_EQ(readBytes(path(name)), m_before[name]) << name.toStdString();
}

// Three of the cases hold both --convert and a real folder: if the mistake were overlooked, the
// pages would change and the byte comparison would show it.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Usage,
    ::testing::Values(UsageCase{"NoMode", {"site"}}, UsageCase{"NoFolder", {"--convert"}},
                      UsageCase{"BothModes", {"--check", "--convert", "site"}},
                      UsageCase{"IncludeWithoutPattern", {"--convert", "site", "--include"}},
                      UsageCase{"UnknownOption", {"--force", "--convert", "site"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
