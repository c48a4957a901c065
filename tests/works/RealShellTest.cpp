// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RealShell.h"
#include "launcher/works/StartRequests.h"
#include "launcher/works/WorksFolderReader.h"
#include "tests/support/Fakes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using platform::RealShell;
using platform::StartRequest;
using testing_support::writeBytes;

namespace
{

TEST(SplitParameters, TheCRuntimeRule)
{
    struct Case {
        QString parameters;
        QStringList arguments;
    };
    // An empty string gives no argument, but a pair of quotes gives one empty argument, which the
    // request for a new work depends on. Backslashes are special only before a quote: C:\dir\file
    // is kept as it is, a doubled one before the closing quote becomes one, and three before a
    // quote give one backslash and a literal quote. Two quotes inside a quoted part give one, and
    // an unclosed quote runs to the end.
    for (const Case& c : {
             Case{"", {}},
             Case{"\"\"", {""}},
             Case{"a b", {"a", "b"}},
             Case{"  a\t b  ", {"a", "b"}},
             Case{"\"/w/a b.mwx\"", {"/w/a b.mwx"}},
             Case{"\"/w/[1].mwx\"", {"/w/[1].mwx"}},
             Case{"\"/w/-rf.mwx\"", {"/w/-rf.mwx"}},
             Case{"-x", {"-x"}},
             Case{QStringLiteral("\"/w/かめ🐢.mwx\""), {QStringLiteral("/w/かめ🐢.mwx")}},
             Case{"\"a\" \"b c\"", {"a", "b c"}},
             Case{"\"\" x", {"", "x"}},
             Case{"a\"b c\"d", {"ab cd"}},
             Case{"\"a\"\"b\"", {"a\"b"}},
             Case{"\"say \\\"hi\\\"\"", {"say \"hi\""}},
             Case{"C:\\dir\\file", {"C:\\dir\\file"}},
             Case{"\"C:\\dir\\\\\"", {"C:\\dir\\"}},
             Case{"\\\\\\\"x", {"\\\"x"}},
             Case{"\"open", {"open"}},
         })
        EXPECT_EQ(RealShell::splitParameters(c.parameters), c.arguments)
            << c.parameters.toStdString();
}

TEST(UnquoteFile, OnePairOfSurroundingQuotes)
{
    EXPECT_EQ(RealShell::unquoteFile("\"/p/mwex.exe\""), "/p/mwex.exe");
    EXPECT_EQ(RealShell::unquoteFile("/p/mwex.exe"), "/p/mwex.exe");
    // The outer pair goes and the inner quotes stay, as they belong to the file's name.
    EXPECT_EQ(RealShell::unquoteFile("\"/w/say \"hi\".mwx\""), "/w/say \"hi\".mwx");
    // A single quote is no pair, so it is left as it is and does not become an empty name.
    EXPECT_EQ(RealShell::unquoteFile("\""), "\"");
    EXPECT_EQ(RealShell::unquoteFile("\"/w/trailing .mwx \""), "/w/trailing .mwx ");
}

// Replaces the points where the shell would touch the system, and notes them in log. check and
// execute are inherited, so the decisions under test are the real ones.
class RecordingRealShell : public RealShell
{
public:
    // Empty means that no wine was found.
    QString wine;
    // In order: whether the layout of the wine installation could be read, whether it runs 32-bit
    // programs and whether it runs 64-bit ones. With the first false, the other two decide
    // nothing.
    platform::WineArchitectures architectures{true, true, true};
    QString winepathAnswer;
    // Mutable because winepath is const and still has to record that it was asked.
    mutable QStringList log;

protected:
    qint64 startProgram(const QString& program, const QStringList& arguments,
                        const QString& directory) override
    {
        // Arguments are joined with a bar, so an empty last argument shows as "|]" and can be told
        // from a missing one.
        log << "start " + program + " [" + arguments.join('|') + "] in " + directory;
        return 4242;
    }
    void openDocument(const QString& path) override { log << "open " + path; }
    QString findWine() const override { return wine; }
    platform::WineArchitectures wineArchitectures(const QString&) const override
    {
        return architectures;
    }
    QString winepath(const QString& unixPath) const override
    {
        log << "winepath " + unixPath;
        return winepathAnswer;
    }
};

class RealShellDecisionTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    RecordingRealShell shell;
    // Taken while the fixture is built, before a test body points WINEPREFIX elsewhere, and
    // restored by the destructor.
    QByteArray savedPrefix = qgetenv("WINEPREFIX");
    ~RealShellDecisionTest() override { qputenv("WINEPREFIX", savedPrefix); }
    QString path(const QString& rel) const { return tmp.path() + '/' + rel; }
    // The permissions are set after the bytes are written, and the execute bit is present just
    // when asked for, since the shell's choice between starting and opening depends on it.
    void makeFile(const QString& rel, const QByteArray& bytes, bool executable)
    {
        writeBytes(path(rel), bytes);
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            p |= QFile::ExeOwner;
        QFile::setPermissions(path(rel), p);
    }
    // A prefix whose drives are the links given, as wine makes them in dosdevices.
    QString makePrefix(const QList<std::pair<QString, QString>>& drives)
    {
        const QString prefix = path("prefix");
        QDir().mkpath(prefix + "/dosdevices");
        QDir().mkpath(prefix + "/drive_c");
        // A link target is stored as given. A relative one such as "../drive_c" therefore resolves
        // from dosdevices and ends at the prefix's own drive_c.
        for (const auto& [name, target] : drives)
            QFile::link(target, prefix + "/dosdevices/" + name);
        return prefix;
    }
};

TEST_F(RealShellDecisionTest, AnExecutableIsStartedWithItsArguments)
{
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the escape before it.
    makeFile("mwex.exe",
             "\x7f"
             "ELF....",
             true);
    const platform::Started started =
        shell.execute({nullptr, "OPEN", '"' + path("mwex.exe") + '"', "\"/w/a b.mwx\"", "", 5});
    // The quotes around the file and its parameter are gone, and the blank in "a b.mwx" did not
    // split the argument.
    EXPECT_EQ(shell.log, QStringList({"start " + path("mwex.exe") + " [/w/a b.mwx] in "}));
    EXPECT_EQ(started.process, 4242) << "the process started is there to follow";
}

TEST_F(RealShellDecisionTest, AWindowsProgramNeedsWine)
{
    // A 32-bit Windows program. Its execute bit is set, yet that must not get it started directly.
    makeFile("mwex.exe", testing_support::peProgram(0x14c), true);
    const auto open = gallerio::mwexOpenRequest(nullptr, path("mwex.exe"), "/w/abc.mwx");
    EXPECT_EQ(shell.check(open), platform::StartProblem::NoWine);
    // Process 0 means that nothing was started.
    EXPECT_EQ(shell.execute(open).process, 0);
    EXPECT_TRUE(shell.log.isEmpty()) << "no wine: nothing is started or opened";

    shell.wine = "/usr/bin/wine";
    // This prefix does not exist, so there are no drive links to read. The path is then mapped as
    // if Z: were the root, /w/abc.mwx becoming Z:\w\abc.mwx, and winepath is not asked.
    qputenv("WINEPREFIX", QFile::encodeName(path("not-made-yet")));
    EXPECT_EQ(shell.check(open), platform::StartProblem::None);
    shell.execute(open);
    // The empty argument of a new work must reach the program still empty; it is not turned into a
    // path.
    shell.execute(gallerio::mwexNewWorkRequest(nullptr, path("mwex.exe")));
    EXPECT_EQ(shell.log,
              QStringList({"start /usr/bin/wine [" + path("mwex.exe") + "|Z:\\w\\abc.mwx] in ",
                           "start /usr/bin/wine [" + path("mwex.exe") + "|] in "}));
}

// A 32-bit MicroWorlds EX with a wine that runs only 64-bit programs (or the other way round)
// would exit at once without a word: it is not started, and what is missing is named.
TEST_F(RealShellDecisionTest, AWindowsProgramThatThisWineCannotRunIsNotStarted)
{
    struct Case {
        const char* what;
        quint16 machine;
        platform::WineArchitectures wine;
        platform::StartProblem problem;
    };
    shell.wine = "/usr/bin/wine";
    qputenv("WINEPREFIX", QFile::encodeName(path("not-made-yet")));
    // A start is refused only when the layout is known and the width needed is missing. The last
    // case has false for both widths but also an unknown layout, so the program is given its
    // chance.
    for (const Case& c : {
             Case{"32-bit, 64-bit wine",
                  0x14c,
                  {true, false, true},
                  platform::StartProblem::NoWine32},
             Case{"64-bit, 32-bit wine",
                  0x8664,
                  {true, true, false},
                  platform::StartProblem::NoWine64},
             Case{"32-bit, both", 0x14c, {true, true, true}, platform::StartProblem::None},
             Case{"64-bit, both", 0x8664, {true, true, true}, platform::StartProblem::None},
             Case{"32-bit, wine laid out unknown",
                  0x14c,
                  {false, false, false},
                  platform::StartProblem::None},
         }) {
        shell.log.clear();
        shell.architectures = c.wine;
        makeFile("mwex.exe", testing_support::peProgram(c.machine), true);
        const auto request = gallerio::mwexNewWorkRequest(nullptr, path("mwex.exe"));
        EXPECT_EQ(shell.check(request), c.problem) << c.what;
        shell.execute(request);
        // check and execute have to agree: one start in the log when no problem was reported, and
        // an empty log otherwise.
        EXPECT_EQ(shell.log.size(), c.problem == platform::StartProblem::None ? 1 : 0) << c.what;
    }
}

// What a Windows program is handed: the paths as wine's drives map them, as a Windows caller
// would hand them; an argument beginning with "/" would be a switch to it.
TEST_F(RealShellDecisionTest, AWindowsProgramGetsWindowsPaths)
{
    shell.wine = "/usr/bin/wine";
    makeFile("MWEX/mwex.exe", testing_support::peProgram(0x14c), true);
    QDir().mkpath(path("share/5-1"));
    // A second way into the same folder, to show that links in a work's path are resolved before a
    // drive is chosen.
    QFile::link(path("share"), path("linked"));
    // The drives overlap: Z: is the root and so contains the folder that D: points to.
    const QString prefix = makePrefix({{"c:", "../drive_c"}, {"z:", "/"}, {"d:", path("share")}});
    qputenv("WINEPREFIX", QFile::encodeName(prefix));
    // The temporary folder as it appears behind "Z:", for example /tmp/x as \tmp\x. On Unix
    // toNativeSeparators changes nothing, so it is the replace that turns the slashes round.
    const QString z = QDir::toNativeSeparators(tmp.path()).replace('/', '\\');
    struct Case {
        QString work;
        QString seen;
    };
    // The closest drive wins: share/5-1/x.mwx lies under both Z: and D: and becomes D:\5-1\x.mwx.
    // The folder behind a drive keeps the closing backslash, "D:\". Characters that a command
    // interpreter would treat specially pass unchanged. The .mwx files are not created, so the
    // mapping cannot depend on their being there.
    for (const Case& c : {
             Case{path(QStringLiteral("【みんなのLOGO】/かめ.mwx")),
                  "Z:" + z + QStringLiteral("\\【みんなのLOGO】\\かめ.mwx")},
             Case{path(QStringLiteral("w/a&b %1% ^c! 'd'　e.mwx")),
                  "Z:" + z + QStringLiteral("\\w\\a&b %1% ^c! 'd'　e.mwx")},
             Case{prefix + "/drive_c/users/a.mwx", "C:\\users\\a.mwx"},
             Case{path("share/5-1/x.mwx"), "D:\\5-1\\x.mwx"},
             Case{path("linked/5-1/x.mwx"), "D:\\5-1\\x.mwx"},
             Case{path("share"), "D:\\"},
         }) {
        shell.log.clear();
        shell.execute(gallerio::mwexOpenRequest(nullptr, path("MWEX/mwex.exe"), c.work));
        EXPECT_EQ(shell.log, QStringList({"start /usr/bin/wine [" + path("MWEX/mwex.exe") + "|" +
                                          c.seen + "] in "}))
            << c.work.toStdString();
    }
}

TEST_F(RealShellDecisionTest, WithoutADriveForThePathWineIsAsked)
{
    shell.wine = "/usr/bin/wine";
    makeFile("mwex.exe", testing_support::peProgram(0x8664), true);
    // C: is the one drive, and /w/a.mwx does not lie under its folder, so the links give no
    // Windows path for it.
    qputenv("WINEPREFIX", QFile::encodeName(makePrefix({{"c:", "../drive_c"}})));
    // Whatever winepath answers is handed on as it is, so this form has to arrive without further
    // changes.
    shell.winepathAnswer = "\\\\?\\unix\\w\\a.mwx";
    shell.execute(gallerio::mwexOpenRequest(nullptr, path("mwex.exe"), "/w/a.mwx"));
    EXPECT_EQ(shell.log,
              QStringList({"winepath /w/a.mwx", "start /usr/bin/wine [" + path("mwex.exe") +
                                                    "|\\\\?\\unix\\w\\a.mwx] in "}));

    // No answer either: the Unix path, which wine's own file calls still open.
    shell.log.clear();
    shell.winepathAnswer.clear();
    shell.execute(gallerio::mwexOpenRequest(nullptr, path("mwex.exe"), "/w/a.mwx"));
    EXPECT_EQ(shell.log.last(), "start /usr/bin/wine [" + path("mwex.exe") + "|/w/a.mwx] in ");
}

TEST_F(RealShellDecisionTest, DocumentsAreOpenedThroughTheAssociation)
{
    makeFile("abc.mwx", "work", false);
    // The execute bit alone does not make a file a program: this one is opened like abc.mwx,
    // whereas the script below, with the same bit, is started.
    makeFile("fat.mwx", "work", true); // a FAT stick marks everything executable
    makeFile("run.sh", "#!/bin/sh\n", true);
    shell.execute(gallerio::associationRequest(nullptr, path("abc.mwx")));
    shell.execute(gallerio::folderCommandRequest(nullptr, path("fat.mwx"), "/none", false));
    shell.execute(gallerio::associationRequest(nullptr, path("run.sh")));
    EXPECT_EQ(shell.log, QStringList({"open " + path("abc.mwx"), "open " + path("fat.mwx"),
                                      "start " + path("run.sh") + " [] in "}));
}

TEST_F(RealShellDecisionTest, AWorkDeletedAfterTheListingIsNeitherStartedNorOpened)
{
    // Neither of the two files is created here. The missing file is noticed before a program is
    // chosen, so the log stays empty and the process is 0.
    EXPECT_EQ(shell.execute(gallerio::associationRequest(nullptr, path("gone.mwx"))).process, 0);
    shell.execute(gallerio::folderCommandRequest(nullptr, path("gone.txt"), "/none", false));
    EXPECT_TRUE(shell.log.isEmpty());
}

TEST_F(RealShellDecisionTest, AnEmptyFileNameDoesNothing)
{
    // An empty name must not be taken for a folder or for the current directory.
    shell.execute(gallerio::associationRequest(nullptr, QString()));
    EXPECT_TRUE(shell.log.isEmpty());
}

// The real stand-in started through the real shell backend.
class StandinEndToEndTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString savedCurrent = QDir::currentPath();
    // exe and log are built from tmp, so tmp has to stay declared above them.
    QString exe = tmp.path() + "/MWEX/mwex.exe";
    QString log = tmp.path() + "/log.json";

    StandinEndToEndTest()
    {
        QDir().mkpath(tmp.path() + "/MWEX");
        QDir().mkpath(tmp.path() + "/works");
        QFile::copy(QStringLiteral(MWEX_STANDIN_PATH), exe);
        qputenv("MWEX_STANDIN_LOG", QFile::encodeName(log));
        qputenv("MWEX_STANDIN_QUIT_AFTER_MS", "300");
    }
    // The destructor's body runs before the members are destroyed, so the process has left the
    // temporary folder by the time tmp removes it.
    ~StandinEndToEndTest() override
    {
        qunsetenv("MWEX_STANDIN_LOG");
        qunsetenv("MWEX_STANDIN_QUIT_AFTER_MS");
        qunsetenv("MWEX_STANDIN_AUTOSAVE");
        QDir::setCurrent(savedCurrent);
    }
    // An empty object means that the 20 s ran out without a usable log, which the tests check
    // before they look at its fields.
    QJsonObject waitForLog()
    {
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QFile f(log);
            if (f.open(QIODevice::ReadOnly))
                return QJsonDocument::fromJson(f.readAll()).object();
            QThread::msleep(20);
        }
        return {};
    }
};

TEST_F(StandinEndToEndTest, ReceivesAnAwkwardWorkPathAsOneArgument)
{
    // The quotes inside the name are the hard part: the request has to escape them within its
    // quoted parameter, and splitParameters has to undo that, for the path to arrive in one piece.
    const QString work = tmp.path() + QStringLiteral("/works/-かめ \"1\" [2] 🐢.mwx");
    writeBytes(work, "work");
    writeBytes(tmp.path() + "/MWEX/mwex.ini", "[Menu]\r\nLanguage=Kanji\r\n");
    RealShell shell;
    shell.execute(gallerio::mwexOpenRequest(nullptr, exe, work));
    const QJsonObject record = waitForLog();
    ASSERT_FALSE(record.isEmpty()) << "the stand-in wrote no log";
    EXPECT_EQ(record["arguments"].toArray(), QJsonArray({work}));
    EXPECT_TRUE(record["kanji"].toBool());
}

TEST_F(StandinEndToEndTest, FolderCommandWithTheQuotedProgram)
{
    const QString work = tmp.path() + QStringLiteral("/works/a b.mwa");
    writeBytes(work, "work");
    // The ini file is spelled differently here than in the test before, and its word leads to
    // kanji being false.
    writeBytes(tmp.path() + "/MWEX/MWEx.ini", "Hiragana");
    RealShell shell;
    // Here the request names the program itself and passes the work as its parameter, so the
    // file's association plays no part.
    shell.execute(gallerio::folderCommandRequest(nullptr, work, exe, true));
    const QJsonObject record = waitForLog();
    ASSERT_FALSE(record.isEmpty());
    EXPECT_EQ(record["arguments"].toArray(), QJsonArray({work}));
    EXPECT_FALSE(record["kanji"].toBool());
}

TEST_F(StandinEndToEndTest, ANewWorkSavedInTheFolderShownIsListedByTheReRead)
{
    const QString works = tmp.path() + "/works";
    writeBytes(works + "/old.mwx", "work");
    writeBytes(works + QStringLiteral("/あたらしい作品.MWX"), "taken");
    platform::FileSystem files;
    gallerio::WorksFolderReader reader(files);
    reader.applyFilePath(works);
    QDir::setCurrent(works); // as the main window does: the started program inherits it
    qputenv("MWEX_STANDIN_AUTOSAVE", "1");
    RealShell shell;
    shell.execute(gallerio::mwexNewWorkRequest(nullptr, exe));
    const QJsonObject record = waitForLog();
    ASSERT_FALSE(record.isEmpty());
    EXPECT_EQ(record["arguments"].toArray(), QJsonArray({QString()}));
    EXPECT_EQ(record["saved"].toString(), works + QStringLiteral("/あたらしい作品2.mwx"));

    // The reader keeps the names it read earlier, so the new file appears only after this call.
    reader.update();
    EXPECT_EQ(reader.names(), QStringList({"old.mwx", QStringLiteral("あたらしい作品.MWX"),
                                           QStringLiteral("あたらしい作品2.mwx")}));
}

} // namespace
