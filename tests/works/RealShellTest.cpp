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
    EXPECT_EQ(RealShell::unquoteFile("\"/w/say \"hi\".mwx\""), "/w/say \"hi\".mwx");
    EXPECT_EQ(RealShell::unquoteFile("\""), "\"");
    EXPECT_EQ(RealShell::unquoteFile("\"/w/trailing .mwx \""), "/w/trailing .mwx ");
}

class RecordingRealShell : public RealShell
{
public:
    QString wine;
    QStringList log;

protected:
    bool startProgram(const QString& program, const QStringList& arguments,
                      const QString& directory) override
    {
        log << "start " + program + " [" + arguments.join('|') + "] in " + directory;
        return true;
    }
    void openDocument(const QString& path) override { log << "open " + path; }
    QString findWine() const override { return wine; }
};

class RealShellDecisionTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    RecordingRealShell shell;
    QString path(const QString& rel) const { return tmp.path() + '/' + rel; }
    void makeFile(const QString& rel, const QByteArray& bytes, bool executable)
    {
        writeBytes(path(rel), bytes);
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            p |= QFile::ExeOwner;
        QFile::setPermissions(path(rel), p);
    }
};

TEST_F(RealShellDecisionTest, AnExecutableIsStartedWithItsArguments)
{
    makeFile("mwex.exe",
             "\x7f"
             "ELF....",
             true);
    shell.execute({nullptr, "OPEN", '"' + path("mwex.exe") + '"', "\"/w/a b.mwx\"", "", 5});
    EXPECT_EQ(shell.log, QStringList({"start " + path("mwex.exe") + " [/w/a b.mwx] in "}));
}

TEST_F(RealShellDecisionTest, AWindowsProgramNeedsWine)
{
    makeFile("mwex.exe", "MZ\x90\0", true);
    shell.execute(gallerio::mwexNewWorkRequest(nullptr, path("mwex.exe")));
    EXPECT_TRUE(shell.log.isEmpty()) << "no wine: nothing is started or opened";

    shell.wine = "/usr/bin/wine";
    shell.execute(gallerio::mwexOpenRequest(nullptr, path("mwex.exe"), "/w/abc.mwx"));
    shell.execute(gallerio::mwexNewWorkRequest(nullptr, path("mwex.exe")));
    EXPECT_EQ(shell.log,
              QStringList({"start /usr/bin/wine [" + path("mwex.exe") + "|/w/abc.mwx] in ",
                           "start /usr/bin/wine [" + path("mwex.exe") + "|] in "}));
}

TEST_F(RealShellDecisionTest, DocumentsAreOpenedThroughTheAssociation)
{
    makeFile("abc.mwx", "work", false);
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
    shell.execute(gallerio::associationRequest(nullptr, path("gone.mwx")));
    shell.execute(gallerio::folderCommandRequest(nullptr, path("gone.txt"), "/none", false));
    EXPECT_TRUE(shell.log.isEmpty());
}

TEST_F(RealShellDecisionTest, AnEmptyFileNameDoesNothing)
{
    shell.execute(gallerio::associationRequest(nullptr, QString()));
    EXPECT_TRUE(shell.log.isEmpty());
}

// The real stand-in started through the real shell backend.
class StandinEndToEndTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString savedCurrent = QDir::currentPath();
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
    ~StandinEndToEndTest() override
    {
        qunsetenv("MWEX_STANDIN_LOG");
        qunsetenv("MWEX_STANDIN_QUIT_AFTER_MS");
        qunsetenv("MWEX_STANDIN_AUTOSAVE");
        QDir::setCurrent(savedCurrent);
    }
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
    writeBytes(tmp.path() + "/MWEX/MWEx.ini", "Hiragana");
    RealShell shell;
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

    reader.update();
    EXPECT_EQ(reader.names(), QStringList({"old.mwx", QStringLiteral("あたらしい作品.MWX"),
                                           QStringLiteral("あたらしい作品2.mwx")}));
}

} // namespace
