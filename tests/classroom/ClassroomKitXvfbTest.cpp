// SPDX-License-Identifier: GPL-3.0-or-later
// The classroom kit (scripts/make-classroom) on real folders, and Gallerio started from the
// desktop entry it writes, on a real X display.
#include "platform/Wine.h"
#include "tests/support/Fakes.h"
#include "tests/support/Fixtures.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using testing_support::readBytes;
using testing_support::writeBytes;

// Tests the kit script from outside, by its exit codes, its messages and the files it leaves. The
// fixture prepares a temporary tree with an installation and a desktop, and kit runs the script on
// it through bash. Comparing snapshot texts from before and after a run shows that nothing was
// touched. For the first test, execArguments turns the written desktop entry back into a command,
// and windowTitles shows whether the program started that way has opened its window on the right
// folder.
const QString kKit = QStringLiteral(CLASSROOM_KIT);
const QString kGallerio = QStringLiteral(GALLERIO_PROGRAM);
const QString kShared = QStringLiteral("【みんなのLOGO】");

using Outcome = testing_support::ProgramRun;

Outcome run(const QString& program, const QStringList& arguments,
            const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    return testing_support::runProgram(program, arguments, env);
}

// Puts the script first and the --program option last, so callers pass the classroom folder
// followed by the options under test.
Outcome kit(const QStringList& arguments)
{
    return run(QStringLiteral("bash"),
               QStringList{kKit} + arguments + QStringList{"--program", kGallerio});
}

// Everything a second run could change: names, kinds, permissions, owners, times, link
// targets and bytes.
std::string snapshot(const QString& root)
{
    // QMap sorts by path, so the text does not depend on the order in which the file system lists
    // its entries.
    QMap<QString, QString> tree;
    // System also lists links whose target is missing, and without FollowSymlinks the iterator
    // does not descend into linked folders.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {
        };
        // lstat describes a link itself, where stat would describe its target. An entry that has
        // vanished since the listing is left out.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        // The mode is printed in octal with its file type bits, so a regular file with rw-r--r--
        // shows as 100644. The modification time goes down to nanoseconds, which reveals a rewrite
        // even with the same bytes.
        QString line = QStringLiteral("mode %1 uid %2 gid %3 mtime %4.%5 size %6")
                           .arg(st.st_mode, 0, 8)
                           .arg(st.st_uid)
                           .arg(st.st_gid)
                           .arg(st.st_mtim.tv_sec)
                           .arg(st.st_mtim.tv_nsec)
                           .arg(st.st_size);
        if (S_ISLNK(st.st_mode))
            line += " -> " + QFileInfo(path).symLinkTarget();
        else if (S_ISREG(st.st_mode))
            line +=
                " " + QCryptographicHash::hash(readBytes(path), QCryptographicHash::Sha1).toHex();
        // Keys are relative to root, and root itself has no entry: a change to its own permissions
        // does not show in the text.
        tree.insert(path.mid(root.size()), line);
    }
    QString text;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        text += it.key() + ": " + it.value() + '\n';
    return text.toStdString();
}

// The program and arguments of a desktop entry's Exec key, read as the desktop entry rules say a
// launcher reads them: the string escapes first, then double quotes with their backslash
// escapes, then "%%".
QStringList execArguments(const QString& entry)
{
    // If several lines begin with Exec=, the last one counts.
    QString value;
    for (const QString& line : entry.split('\n'))
        if (line.startsWith(QLatin1String("Exec=")))
            value = line.mid(5);
    QString unescaped;
    // First pass, the string escapes. Together with the second pass, four backslashes in the file
    // become two here and one in the argument, so \\\\z ends as \z.
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const QChar c = value[++i];
            unescaped += c == 's' ? QChar(' ') : c == 'n' ? QChar('\n') : c;
        } else {
            unescaped += value[i];
        }
    }
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Remembers that a quote was seen, so that "" yields an empty argument while a run of spaces
    // yields none.
    bool any = false;
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        // Inside quotes a backslash escapes only these four characters; before anything else it
        // stays in the argument as it is.
        if (inQuotes && c == '\\' && i + 1 < unescaped.size() &&
            QStringLiteral("\"`$\\").contains(unescaped[i + 1])) {
            current += unescaped[++i];
        } else if (c == '"') {
            inQuotes = !inQuotes;
            any = true;
        } else if (!inQuotes && c == ' ') {
            // Percent signs are undoubled only once the argument is complete: 100%% becomes 100%.
            if (any || !current.isEmpty())
                arguments << current.replace(QLatin1String("%%"), QLatin1String("%"));
            current.clear();
            any = false;
        } else {
            current += c;
        }
    }
    // The last argument has no space after it to end it, so it is added here.
    if (any || !current.isEmpty())
        arguments << current.replace(QLatin1String("%%"), QLatin1String("%"));
    return arguments;
}

// The titles of the shown windows of a process, as the X server holds them.
QStringList windowTitles(qint64 pid)
{
    QStringList titles;
    const Outcome found =
        run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)});
    // Each line of the output is one window id. Before the program shows a window the output is
    // empty and so is the list, which lets the caller simply ask again.
    for (const QString& id : found.out.split('\n', Qt::SkipEmptyParts)) {
        const Outcome name = run(QStringLiteral("xdotool"), {"getwindowname", id.trimmed()});
        titles << name.out.trimmed();
    }
    return titles;
}

// Gives each test its own temporary tree, with paths for the classroom, the installation and the
// desktop. The classroom folder is only named, not created, so a test can watch the kit make it or
// prepare it first.
class ClassroomKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        // Gallerio's caption names the folder with its links resolved.
        base = QFileInfo(temp.path()).canonicalFilePath();
        // Every character that a shell or a desktop entry could take for something else.
        classroom = base + QStringLiteral("/5年 1組 & $HOME \"q\" `x` 100% \\z");
        // The folder name contains a space, so the kit's handling of --mwex and of the link target
        // is tested with one too.
        mwex = base + "/drive_c/Program Files/MWEX";
        desktop = base + "/home/Desktop";
        ASSERT_TRUE(QDir().mkpath(desktop));
        // A Windows installation spells its program in upper case.
        ASSERT_NO_THROW(writeBytes(mwex + "/MWEX.EXE", "MZ stand-in"));
        ASSERT_NO_THROW(writeBytes(mwex + "/MWEx.ini", "Kanji"));
    }

    // Removes the tree when the fixture is destroyed, but only at its original path; a test that
    // moves the tree has to move it back.
    QTemporaryDir temp;
    QString base;
    QString classroom;
    QString mwex;
    QString desktop;
};

TEST_F(ClassroomKit, GallerioStartsFromTheEntryInTheClassroomAndASecondRunChangesNothing)
{
    const QStringList arguments{classroom, "--mwex", mwex, "--desktop", desktop};
    const Outcome first = kit(arguments);
    ASSERT_EQ(first.code, 0) << first.err.toStdString();

    const QString shared = classroom + '/' + kShared;
    // The program is compared byte for byte with the one handed to the kit.
    EXPECT_EQ(readBytes(classroom + "/gallerio"), readBytes(kGallerio));
    EXPECT_TRUE(QFileInfo(classroom + "/gallerio").isExecutable());
    EXPECT_TRUE(QDir(shared).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IWGRP) << "the class group may write the shared works folder";
    EXPECT_TRUE(st.st_mode & S_ISGID) << "what pupils save keeps the class group";
    EXPECT_EQ(QFileInfo(classroom + "/MWEX").symLinkTarget(), mwex);
    EXPECT_EQ(readBytes(classroom + "/MWEX/MWEx.ini"), "Kanji");

    const QByteArray entry = readBytes(classroom + "/gallerio.desktop");
    EXPECT_EQ(readBytes(desktop + "/gallerio.desktop"), entry);
    EXPECT_TRUE(QFileInfo(desktop + "/gallerio.desktop").isExecutable());
    // The classroom's name is full of spaces, quotes and other special characters, yet the whole
    // path has to come back as a single argument.
    const QStringList exec = execArguments(QString::fromUtf8(entry));
    ASSERT_EQ(exec, QStringList{classroom + "/gallerio"}) << entry.toStdString();
    if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
        const Outcome valid =
            run(QStringLiteral("desktop-file-validate"), {classroom + "/gallerio.desktop"});
        EXPECT_EQ(valid.code, 0);
        EXPECT_EQ((valid.out + valid.err).toStdString(), "");
    }

    // A pupil's session: its own home, so that the personal works folder lands in the test.
    if (QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    // GTEST_SKIP leaves the test, so without xdotool neither this session nor the second run
    // further down is checked.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", base + "/home");
    env.insert("XDG_CONFIG_HOME", base + "/home/.config");
    env.insert("XDG_DATA_HOME", base + "/home/.local/share");
    env.insert("QT_QPA_PLATFORM", "xcb");
    QProcess gallerio;
    gallerio.setProcessEnvironment(env);
    gallerio.start(exec.first(), exec.mid(1));
    ASSERT_TRUE(gallerio.waitForStarted(10000));
    QStringList titles;
    const QDeadlineTimer deadline(60000);
    // Asks every 200 ms for up to 60 seconds, and stops early if the program ends, so a crash at
    // start does not cost the full minute.
    while (!deadline.hasExpired() && !titles.contains(shared) &&
           gallerio.state() == QProcess::Running) {
        QThread::msleep(200);
        titles = windowTitles(gallerio.processId());
    }
    gallerio.kill();
    // The process has to be gone before the snapshot below, or its own late writes could be taken
    // for changes made by the kit.
    gallerio.waitForFinished(10000);
    EXPECT_TRUE(titles.contains(shared)) << titles.join(" | ").toStdString();
    EXPECT_TRUE(QFileInfo::exists(desktop + QStringLiteral("/【わたしのLOGO】")));

    // What pupils made meanwhile, then the second run.
    ASSERT_NO_THROW(writeBytes(shared + QStringLiteral("/かめ.mwx"), "work"));
    ASSERT_NO_THROW(writeBytes(shared + QStringLiteral("/かめ.txt"), "\xEF\xBB\xBFmemo\r\n"));
    // Covers all of base, so a change to the installation, the desktop or the home folder would
    // show as well as one in the classroom.
    const auto before = snapshot(base);
    const Outcome second = kit(arguments);
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    // The expected message says that nothing was changed.
    EXPECT_TRUE(second.out.contains(QStringLiteral("変えたものはありません")))
        << second.out.toStdString();
    EXPECT_EQ(snapshot(base), before);
}

TEST_F(ClassroomKit, LeavesWhatIsThereAndRefusesWhatItCannotDoSafely)
{
    const QString shared = classroom + '/' + kShared;
    ASSERT_NO_THROW(writeBytes(shared + QStringLiteral("/うみ.mwx"), "a pupil's work"));
    // Owner-only permissions differ from the group-writable ones the kit gives a folder it
    // creates, so a kit that reset them would be noticed at the end.
    ASSERT_TRUE(
        QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto sharedBefore = snapshot(shared);

    // No mwex.exe in the folder named: nothing is linked.
    const QString empty = base + "/not-mwex";
    ASSERT_TRUE(QDir().mkpath(empty));
    const Outcome wrong = kit({classroom, "--mwex", empty});
    EXPECT_NE(wrong.code, 0);
    // exists() follows links and is false for a dangling one, so isSymLink() is needed to prove
    // that no link was left at all.
    EXPECT_FALSE(QFileInfo(classroom + "/MWEX").exists() ||
                 QFileInfo(classroom + "/MWEX").isSymLink());

    // Linked, then moved to another installation: the link follows.
    ASSERT_EQ(kit({classroom, "--mwex", mwex}).code, 0);
    const QString other = base + "/other/MWEX";
    ASSERT_NO_THROW(writeBytes(other + "/mwex.exe", "MZ"));
    // This time --mwex names the program file instead of its folder; the link still has to lead to
    // the folder.
    const Outcome moved = kit({classroom, "--mwex", other + "/mwex.exe"});
    EXPECT_EQ(moved.code, 0) << moved.err.toStdString();
    EXPECT_EQ(QFileInfo(classroom + "/MWEX").symLinkTarget(), other);

    // A MicroWorlds EX copied into the classroom by hand is never replaced by a link.
    ASSERT_TRUE(QFile::remove(classroom + "/MWEX"));
    ASSERT_NO_THROW(writeBytes(classroom + "/MWEX/mwex.exe", "a copy"));
    const Outcome copied = kit({classroom, "--mwex", mwex});
    EXPECT_NE(copied.code, 0);
    EXPECT_EQ(readBytes(classroom + "/MWEX/mwex.exe"), "a copy");

    EXPECT_EQ(snapshot(shared), sharedBefore);
    // The snapshot lists only what lies below the shared folder, so the folder's own permissions
    // are checked separately.
    EXPECT_TRUE(QFileInfo(shared).permissions().testFlag(QFile::WriteOwner));
    EXPECT_FALSE(QFileInfo(shared).permissions().testFlag(QFile::ExeGroup))
        << "an existing shared works folder keeps its permissions";
}

TEST_F(ClassroomKit, AnAskThatCannotBeDoneStopsTheKitBeforeItChangesAnything)
{
    struct Case {
        const char* name;
        QStringList options;
        bool fileInTheWay;
    };
    int n = 0;
    // Each case has its own reason to fail. The last one names a folder that exists, since SetUp
    // made it for the desktop, but that holds no mwex.exe.
    for (const Case& c : {
             Case{"shared works folder name taken by a file", {}, true},
             Case{"desktop folder missing", {"--desktop", base + "/nobody/Desktop"}, false},
             Case{"group unknown", {"--group", "no-such-class-group"}, false},
             Case{"no mwex.exe in the folder", {"--mwex", base + "/home"}, false},
         }) {
        // A fresh folder for each case, so that nothing left by one can affect the count in the
        // next.
        const QString room = base + "/room" + QString::number(++n);
        ASSERT_TRUE(QDir().mkpath(room));
        if (c.fileInTheWay) {
            ASSERT_NO_THROW(writeBytes(room + '/' + kShared, "a file in the way"));
        }
        const Outcome outcome = kit(QStringList{room} + c.options);
        EXPECT_EQ(outcome.code, 1) << c.name;
        EXPECT_FALSE(outcome.err.isEmpty()) << c.name;
        // Only what the test itself put there may remain: the one file in the way, or nothing.
        EXPECT_EQ(QDir(room).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(),
                  c.fileInTheWay ? 1 : 0)
            << c.name;
    }
}

// The link to MicroWorlds EX leads there from the classroom, not from this PC's root: moved with
// its installation (a share mounted elsewhere by another PC), the classroom still finds it, and
// a link made by an older kit is made relative once.
TEST_F(ClassroomKit, TheLinkToMicroWorldsLeadsThereFromTheClassroom)
{
    // Returns the text stored in the link, where symLinkTarget() would give an absolute path and
    // hide the difference tested here. readlink adds no terminating zero, so its result n sets the
    // length.
    const auto linkText = [](const QString& link) {
        char target[4096];
        const ssize_t n = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
        return n < 0 ? QString() : QFile::decodeName(QByteArray(target, int(n)));
    };
    const QString link = classroom + "/MWEX";
    ASSERT_TRUE(QDir().mkpath(classroom));
    // mwex is an absolute path, so this is the kind of link that the first run has to rewrite.
    ASSERT_TRUE(QFile::link(mwex, link));
    const Outcome first = kit({classroom, "--mwex", mwex});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    // The classroom lies directly in base, so one step up reaches base and the rest leads down to
    // the installation.
    EXPECT_EQ(linkText(link), QStringLiteral("../drive_c/Program Files/MWEX"));
    const Outcome second = kit({classroom, "--mwex", mwex});
    EXPECT_TRUE(second.out.contains(QStringLiteral("変えたものはありません")))
        << second.out.toStdString();

    const QString movedBase = base + ".moved";
    ASSERT_TRUE(QDir().rename(base, movedBase));
    // Swaps the front part of the path: with base /tmp/a, the classroom /tmp/a/x becomes
    // /tmp/a.moved/x.
    const QString movedClassroom = movedBase + classroom.mid(base.size());
    // An absolute link would still point into the old base, which no longer exists under that
    // name.
    EXPECT_EQ(readBytes(movedClassroom + "/MWEX/MWEx.ini"), "Kanji");
    // Back to the path that temp removes, or the tree would stay behind after the test.
    ASSERT_TRUE(QDir().rename(movedBase, base));
}

TEST_F(ClassroomKit, ANewerProgramReplacesTheOldOneWhole)
{
    // The classroom folder alone is enough; --mwex and --desktop are optional.
    ASSERT_EQ(kit({classroom}).code, 0);
    ASSERT_NO_THROW(writeBytes(classroom + "/gallerio", "an older program"));
    const Outcome again = kit({classroom});
    EXPECT_EQ(again.code, 0);
    EXPECT_EQ(readBytes(classroom + "/gallerio"), readBytes(kGallerio));
    // No file of this name may stay beside the replaced program.
    EXPECT_FALSE(QFileInfo::exists(classroom + "/gallerio.new"));
    EXPECT_FALSE(again.out.contains(QStringLiteral("変えたものはありません")));
}

} // namespace

// The kit tells the teacher whether wine runs the MicroWorlds EX given here, and what to install.
TEST_F(ClassroomKit, SaysWhatWineLacksForTheMicroWorldsGiven)
{
    // A PATH of everything this PC has but wine.
    const QString bin = base + "/bin-without-wine";
    ASSERT_TRUE(QDir().mkpath(bin));
    // Linking fails when the name is already there, so the first folder with a program wins, as in
    // a PATH of this order.
    for (const QString& dir :
         {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")}) {
        for (const QFileInfo& program : QDir(dir).entryInfoList(QDir::Files | QDir::System)) {
            if (!program.fileName().startsWith("wine"))
                QFile::link(program.absoluteFilePath(), bin + '/' + program.fileName());
        }
    }
    QProcessEnvironment noWine = QProcessEnvironment::systemEnvironment();
    noWine.insert("PATH", bin);
    const QString wine = QStandardPaths::findExecutable("wine");
    const platform::WineArchitectures here = platform::wineArchitecturesOf(wine);

    struct Case {
        const char* what;
        QByteArray program;
        bool withWine;
        QString said; // empty: nothing about wine
    };
    std::vector<Case> cases{
        {"a Linux stand-in", testing_support::elfProgram(62), false, QString()},
        {"no wine", testing_support::peProgram(0x14c), false,
         QStringLiteral("注意: Wine が入っていません。")},
    };
    // The two messages below hold only for a wine with 64-bit but no 32-bit support. On other
    // machines these cases are left out, and the first two still run.
    if (!wine.isEmpty() && here.known && here.amd64 && !here.i386) {
        cases.push_back({"32-bit, 64-bit wine", testing_support::peProgram(0x14c), true,
                         QStringLiteral("wine32 を入れてください")});
        cases.push_back({"64-bit, 64-bit wine", testing_support::peProgram(0x8664), true,
                         QStringLiteral("を動かせます")});
    }
    int n = 0;
    for (const Case& c : cases) {
        const QString room = base + "/room" + QString::number(++n);
        // The cases share one installation, so its program is replaced before each run, while each
        // gets a classroom folder of its own.
        ASSERT_NO_THROW(writeBytes(mwex + "/MWEX.EXE", c.program));
        // kit() takes no environment, so the script is started through run(), which can pass the
        // PATH without wine.
        const Outcome outcome =
            run(QStringLiteral("/bin/bash"), {kKit, room, "--mwex", mwex, "--program", kGallerio},
                c.withWine ? QProcessEnvironment::systemEnvironment() : noWine);
        // Missing wine support is only reported: the kit still finishes with success in each case.
        EXPECT_EQ(outcome.code, 0) << c.what << outcome.err.toStdString();
        if (c.said.isEmpty()) {
            EXPECT_FALSE(outcome.out.contains("Wine")) << c.what << outcome.out.toStdString();
        } else {
            EXPECT_TRUE(outcome.out.contains(c.said)) << c.what << outcome.out.toStdString();
        }
    }
}
