// SPDX-License-Identifier: GPL-3.0-or-later
// A class folder on a school's file server, used by two PCs at once (each with its own mount of
// the share): what one PC changes reaches the other, a replaced work can be put back from either,
// the classroom kit lays the classroom out, and Recodio tells a page reached through a link on
// the server for what it is.
#include "launcher/imaging/TForm14.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TForm2.h"
#include "launcher/works/WorksFolderReader.h"
#include "launcher/works/WorksModel.h"
#include "platform/FileSystemKind.h"
#include "platform/widgets/FileCopier.h"
#include "platform/widgets/VclListBox.h"
#include "portable/TextCodec.h"
#include "tests/support/Fakes.h"
#include "tests/support/Fixtures.h"
#include "tests/support/NetworkFileSystems.h"
#include "tests/support/ScriptedCopyUi.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

using testing_support::NetworkFileSystem;
using testing_support::readBytes;
using testing_support::writeBytes;

const QString kShared = QStringLiteral("【みんなのLOGO】");
const QByteArray kBom("\xEF\xBB\xBF");

QString q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}

using Outcome = testing_support::ProgramRun;

Outcome run(const QString& program, const QStringList& arguments)
{
    return testing_support::runProgram(program, arguments, QProcessEnvironment::systemEnvironment(),
                                       true);
}

class ClassFolderOnShare : public testing_support::NetworkFolderTest
{
protected:
    bool smb() const { return GetParam() == NetworkFileSystem::Smbnetfs; }
};

TEST_P(ClassFolderOnShare, TheShareIsTakenForANetworkFileSystem)
{
    const platform::FileSystemKind kind = platform::fileSystemKindOf(q(pcA()));
    EXPECT_TRUE(kind.network);
    // Only smbnetfs takes the names at its top for hosts.
    EXPECT_EQ(kind.hostsAtTop, smb());
    EXPECT_FALSE(platform::fileSystemKindOf(QDir::tempPath()).network);
}

// PC A's window shows a classmate's new work, a removed one, and a memo changed on PC B, with
// nobody touching PC A, at its next look at the folder: with looks 10.5 s apart, within the 20 s
// a pupil waits at most. The looks here come faster, so that the sshfs client's listing, which it
// keeps 20 s, has not yet run out when the next look comes.
TEST_P(ClassFolderOnShare, APupilWhoStaysInTheWindowSeesWhatAnotherPcChanged)
{
    const QString programA = q(pcA()) + "/class";
    const QString programB = q(pcB()) + "/class";
    ASSERT_TRUE(QDir().mkpath(programA + '/' + kShared));
    writeBytes(programA + "/MWEx.ini", "Kanji");
    writeBytes(programA + '/' + kShared + "/a.mwx", "MWX");
    writeBytes(programA + '/' + kShared + "/a.txt", kBom + "first\r\n");
    QTemporaryDir desktop;
    testing_support::FakeServices fake;
    fake.environment.program = programA;
    fake.environment.desktop = desktop.path();
    fake.environment.settings = desktop.path() + "/settings.ini";
    gallerio::TForm1 form(fake.services);
    gallerio::TForm14 form14(fake.services, &form);
    gallerio::TForm2 form2(fake.services, &form);
    form.setWindows(&form14, &form2);
    constexpr int kLookMs = 2000;
    form.sharedFolderPoll().setInterval(kLookMs);
    form.show();
    ASSERT_EQ(form.ListBox1->count(), 1);
    ASSERT_TRUE(form.sharedFolderPoll().polling());

    const auto items = [&] {
        QStringList names;
        for (int i = 0; i < form.ListBox1->count(); ++i)
            names << form.ListBox1->itemText(i, gallerio::WorksModel::ItemRole);
        return names;
    };
    const auto waitFor = [&](const std::function<bool()>& seen, const char* what) {
        QElapsedTimer clock;
        clock.start();
        // The next look, and a moment for the window to show what it saw.
        while (!seen() && clock.elapsed() < kLookMs + 1500)
            QTest::qWait(100);
        std::cout << "[ figure ] " << what << ": " << clock.elapsed() / 1000.0 << " s\n";
        return seen();
    };

    writeBytes(programB + '/' + kShared + "/b.mwx", "MWX");
    EXPECT_TRUE(waitFor([&] { return items() == QStringList{"a.mwx", "b.mwx"}; }, "new work"));
    ASSERT_TRUE(QFile::remove(programB + '/' + kShared + "/b.mwx"));
    EXPECT_TRUE(waitFor([&] { return items() == QStringList{"a.mwx"}; }, "removed work"));

    // Start-up selected a, so the pane holds its memo; PC B rewrites it.
    ASSERT_EQ(form.Memo2->toPlainText(), "first\n");
    writeBytes(programB + '/' + kShared + "/a.txt.new", kBom + "second, from PC B\r\n");
    ASSERT_EQ(::rename(QFile::encodeName(programB + '/' + kShared + "/a.txt.new").constData(),
                       QFile::encodeName(programB + '/' + kShared + "/a.txt").constData()),
              0);
    EXPECT_TRUE(waitFor([&] { return form.Memo2->toPlainText() == "second, from PC B\n"; },
                        "changed memo"));
    form.close();
}

// A work replaced on PC A goes to the class folder's own trash, never into the works list, with
// a path that PC B, which mounts the share elsewhere, can put it back to.
TEST_P(ClassFolderOnShare, AReplacedWorkCanBePutBackFromAnotherPc)
{
    const QString classA = q(pcA()) + "/class";
    const QString classB = q(pcB()) + "/class";
    const QString works = classA + '/' + kShared;
    writeBytes(classA + "/mine/うさぎ001.mwx", "new");
    writeBytes(works + QStringLiteral("/うさぎ001.mwx"), "old");
    testing_support::ScriptedCopyUi ui(platform::ReplaceAnswer::ReplaceAll);
    testing_support::FakeServices fake;
    platform::FileCopier copier(fake.files, fake.dialogs, ui);
    copier.setClassFolder(classA);
    copier.copy({nullptr, classA + "/mine/*.mwx", works, 0});
    // Nothing but the work itself in the list: no dated copy beside it, no trash.
    for (const QString& name : gallerio::WorksFolderReader::readWorkNames(fake.files, works))
        EXPECT_EQ(name, QStringLiteral("うさぎ001.mwx"));

    // PC B reads the trash and puts the old work back where its record says.
    const QString trashB = classB + "/.Trash-" + QString::number(::getuid());
    const QByteArray info = readBytes(trashB + QStringLiteral("/info/うさぎ001.mwx.trashinfo"));
    QString path;
    for (const QByteArray& line : info.split('\n')) {
        if (line.startsWith("Path="))
            path = QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
    }
    ASSERT_FALSE(path.isEmpty()) << info.toStdString();
    ASSERT_FALSE(path.startsWith('/')) << path.toStdString();
    const QString back = classB + '/' + path;
    QFile::remove(back);
    ASSERT_EQ(
        ::rename(QFile::encodeName(trashB + QStringLiteral("/files/うさぎ001.mwx")).constData(),
                 QFile::encodeName(back).constData()),
        0);
    EXPECT_EQ(readBytes(works + QStringLiteral("/うさぎ001.mwx")), "old");
    // Nothing was kept at the top of the share.
    const QDir top(QString::fromStdString(server().parent_path().string()));
    EXPECT_EQ(top.entryList({".Trash*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

// The kit lays out a classroom on the share, which both PCs start from, and says only what is
// true: a later run changes nothing and says so.
TEST_P(ClassFolderOnShare, TheKitLaysOutAClassroomBothPcsStartFrom)
{
    QTemporaryDir local;
    const QString mwex = local.path() + "/drive_c/Program Files/MWEX";
    writeBytes(mwex + "/MWEX.EXE", "MZ stand-in");
    writeBytes(mwex + "/MWEx.ini", "Kanji");
    const QString classroom = q(pcA()) + QStringLiteral("/5年1組");
    const QStringList arguments{
        QStringLiteral(CLASSROOM_KIT), classroom, "--mwex", mwex, "--program", GALLERIO_PROGRAM};
    Outcome first = run("bash", arguments);
    ASSERT_EQ(first.code, 0) << first.out.toStdString();
    // A drive that keeps its own permissions may take one more run to settle what a rename set.
    run("bash", arguments);
    const Outcome again = run("bash", arguments);
    EXPECT_EQ(again.code, 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("変えたものはありません")))
        << again.out.toStdString();
    EXPECT_FALSE(again.out.contains(QStringLiteral("直しました"))) << again.out.toStdString();

    // Gallerio on PC B finds MicroWorlds EX where it looks for it, beside itself.
    const QString classroomB = q(pcB()) + QStringLiteral("/5年1組");
    EXPECT_EQ(readBytes(classroomB + "/MWEX/MWEx.ini"), "Kanji");
    EXPECT_EQ(readBytes(classroomB + "/MWEX/MWEX.EXE"), "MZ stand-in");
    // The class group can write the shared works folder only where the kit says so.
    struct stat st {
    };
    ASSERT_EQ(::stat(QFile::encodeName(classroomB + '/' + kShared).constData(), &st), 0);
    EXPECT_EQ(first.out.contains(QStringLiteral("が書きこめます")), (st.st_mode & S_IWGRP) != 0)
        << first.out.toStdString();
}

// A page reached through a link on the server is the same page: converted once, with the link
// left a link, and said to be the same file, never "changed by another program" nor unreadable.
TEST_P(ClassFolderOnShare, RecodioTellsAPageReachedThroughTheServersLink)
{
    const std::filesystem::path site = server() / "site";
    std::filesystem::create_directories(site);
    const QByteArray page =
        portable::encodeCp932(QStringLiteral("<meta charset=\"Shift_JIS\">\n<p>かめ</p>\n"));
    // Two names in each order: the client sees a link only on sshfs.
    writeBytes(q(site / "a.htm"), page);
    std::filesystem::create_symlink("a.htm", site / "b.htm");
    writeBytes(q(site / "d.htm"), page);
    std::filesystem::create_symlink("d.htm", site / "c.htm");
    writeBytes(q(site / "copy.htm"), page);
    const Outcome converted = run(RECODIO_PROGRAM, {"--convert", q(pcA() / "site")});
    EXPECT_EQ(converted.code, 0) << converted.out.toStdString();
    EXPECT_FALSE(converted.out.contains(QStringLiteral("ほかのプログラム")))
        << converted.out.toStdString();
    EXPECT_FALSE(converted.out.contains(QStringLiteral("正しく読み取れない")))
        << converted.out.toStdString();
    EXPECT_TRUE(std::filesystem::is_symlink(site / "b.htm"));
    EXPECT_TRUE(std::filesystem::is_symlink(site / "c.htm"));
    const QByteArray utf8 =
        kBom + QStringLiteral("<meta charset=\"UTF-8\">\r\n<p>かめ</p>\r\n").toUtf8();
    for (const char* name : {"a.htm", "d.htm", "copy.htm"})
        EXPECT_EQ(readBytes(q(site / name)), utf8) << name;
    if (smb()) {
        EXPECT_EQ(converted.out.count(QStringLiteral("と同じファイル")), 2)
            << converted.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(, ClassFolderOnShare,
                         ::testing::ValuesIn(testing_support::networkFileSystems()),
                         testing_support::networkFileSystemName);

} // namespace
