// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/TemporaryFiles.h"
#include "platform/WriterMark.h"
#include "platform/widgets/FileCopier.h"
#include "tests/shell/ShellWorld.h"
#include "tests/support/ScriptedCopyUi.h"

#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using shelltest::ShellWorld;
using testing_support::readBytes;

// Runs a copy, an open command and a start-up in a ShellWorld, and checks what they leave on disk,
// in the error messages and in the recorded open requests. Each case lays out its files before
// w.start(); a case that presses a button also puts the scripted answers in place before the
// click. The first case points HOME and XDG_DATA_HOME into its temporary folder, so that the trash
// it reads is its own.
TEST(ReplacedWork, CanBeFoundInTheTrashWithItsOriginalPath)
{
    ShellWorld w;
    const QString home = w.temp.path() + "/home";
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
    w.file(w.shared, "かめ.mwx", "the class's new turtle");
    w.file(w.personal, "かめ.mwx", "my own turtle, changed yesterday");
    testing_support::ScriptedCopyUi ui(platform::ReplaceAnswer::Replace);
    platform::FileCopier copier(w.fake.files, w.fake.dialogs, ui);
    // Requests reach the real FileCopier through the fake one, so bytes really move, while ui
    // answers Replace to each question.
    w.fake.copier.forward = &copier;
    w.start();
    w.click(0);
    QTest::mouseClick(w.F().SpeedButton4, Qt::LeftButton);

    EXPECT_EQ(ui.asked, QStringList({"かめ.mwx"}));
    EXPECT_EQ(readBytes(w.personal + "/かめ.mwx"), "the class's new turtle");
    // Found as a teacher's file manager finds it: an info record naming the original path.
    const QString trash = home + "/.local/share/Trash";
    const QStringList infos = QDir(trash + "/info").entryList({"*.trashinfo"}, QDir::Files);
    ASSERT_EQ(infos.size(), 1);
    const QByteArray info = readBytes(trash + "/info/" + infos[0]);
    const QByteArray original = QFile::encodeName(w.personal + "/かめ.mwx");
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + original.toPercentEncoding("/") +
                                "\nDeletionDate="))
        << info.toStdString();
    // The two halves of a trash entry share a name: info/N.trashinfo describes files/N.
    const QString kept = trash + "/files/" + infos[0].chopped(QStringLiteral(".trashinfo").size());
    EXPECT_EQ(readBytes(kept), "my own turtle, changed yesterday");
    EXPECT_TRUE(w.errors().empty());
}

TEST(FolderCommand, AFileNoProgramOpensIsNamedInAMessageAndNothingStarts)
{
    ShellWorld w;
    w.work(w.shared, "abc.mwx");
    w.file(w.shared, "え.xyz", "?");
    w.file(w.shared, "abc.jpeg", "J");
    w.start();
    const QString orphan = w.shared + "/え.xyz";
    const QString picture = w.shared + "/abc.jpeg";
    w.fake.shell.noProgram.insert(orphan);
    w.F().OpenPictureDialog1 = [&](QWidget*, const QString&) {
        return QStringList{orphan, picture};
    };
    // Drops what start-up may have requested, so that the count below covers the click alone.
    w.fake.shell.requests.clear();
    QTest::mouseClick(w.F().SpeedButton5, Qt::LeftButton);

    ASSERT_EQ(w.errors().size(), 1u);
    EXPECT_TRUE(w.errors()[0].contains(QStringLiteral("「え.xyz」")))
        << w.errors()[0].toStdString();
    // The rest of the choice still opens.
    ASSERT_EQ(w.fake.shell.requests.size(), 1u);
    EXPECT_EQ(w.fake.shell.requests[0].file, '"' + picture + '"');
}

TEST(StartUp, RemovesWhatAKilledRunLeftWhileWriting)
{
    ShellWorld w;
    w.work(w.shared, "abc.mwx");
    w.mwex();
    // A child that has exited and been reaped leaves a process id that no longer runs, as a killed
    // writer would.
    const pid_t ended = ::fork();
    // _exit() keeps the child from running the exit handlers it inherited from the test program.
    if (ended == 0)
        ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    QStringList leftovers;
    for (const QString& folder : {w.shared, w.personal, w.program + "/MWEX"}) {
        // The name is built from the dead process's id and this machine's mark, one leftover for
        // each of the three folders.
        leftovers << folder + '/' +
                         QFile::decodeName(platform::temporaries::nameFor(
                             ended, platform::writer_mark::thisMachine()));
        w.file(folder, QFileInfo(leftovers.back()).fileName(), "half a memo");
    }
    w.start();
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    // The clean-up must stop at the leftovers: a work in the same folder stays.
    EXPECT_TRUE(QFileInfo::exists(w.shared + "/abc.mwx"));
}
