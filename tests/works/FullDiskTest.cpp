// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TextBuffer.h"
#include "platform/FileError.h"
#include "platform/widgets/FileCopier.h"
#include "tests/support/ScriptedCopyUi.h"
#include "tests/support/SmallDisk.h"
#include "tests/works/WriteTrialsSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace writetrials;

namespace
{

// Runs one write as the program does; the messages it would show, and whether it raised one.
QStringList runOperation(Operation op, const QString& folder)
{
    testing_support::FakeServices fake;
    QStringList said;
    try {
        switch (op) {
        case Operation::Memo:
            gallerio::saveMemo(fake.files, folder + "/abc.txt",
                               QStringLiteral("あたらしいメモ\nにぎょうめ"));
            break;
        case Operation::Language: {
            gallerio::TextBuffer buffer(fake.files);
            buffer.BLOAD(folder + "/MWEx.ini");
            buffer.BSAVE(folder + "/MWEx.ini", "Hiragana");
            break;
        }
        case Operation::Capture: {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor(200, 40, 20));
            gallerio::saveRegion(fake.files, folder + "/abc.jpeg", image);
            break;
        }
        case Operation::Copy: {
            testing_support::ScriptedCopyUi ui(platform::ReplaceAnswer::ReplaceAll);
            platform::FileCopier copier(fake.files, fake.dialogs, ui);
            copier.copy({nullptr, folder + "/src/*.mwx", folder + "/dst", 0});
            break;
        }
        case Operation::Library: {
            // As start-up does: the two files go first, so the old sheet is not a picture.
            fake.files.removeFile(folder + "/index.txt");
            fake.files.removeFile(folder + "/thumb.bmp");
            gallerio::TForm1 form(fake.services);
            form.MakeShape(folder);
            break;
        }
        }
    } catch (const platform::FileError& e) {
        said << e.message();
    }
    for (const auto& shown : fake.dialogs.shown)
        said << shown.text;
    return said;
}

struct Case {
    Operation op;
    qint64 free; // bytes left free on the file system
};

// A small file system of its own, as a USB stick or a full disk is.
class MountedDisk : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString mountPoint;
    testing_support::SmallDisk disk;

    void SetUp() override
    {
        // Replaced copies go to a trash of the test's own.
        qputenv("HOME", QFile::encodeName(tmp.path() + "/home"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + "/home/.local/share"));
        mountPoint = tmp.path() + "/disk";
        const QString notMounted = disk.mount(mountPoint, "12m");
        if (!notMounted.isEmpty())
            GTEST_SKIP() << notMounted.toStdString();
    }

    // Fills the file system, then frees the given number of bytes.
    void fill(qint64 free) { ASSERT_TRUE(disk.fill(free)); }
};

class FullDisk : public MountedDisk, public ::testing::WithParamInterface<Case>
{
};

// On another file system than the home's, the trash is that file system's own.
TEST_F(MountedDisk, AWorkReplacedOnAnotherFileSystemGoesToItsOwnTrash)
{
    const QString folder = mountPoint + "/work";
    writeBytes(folder + "/src/a.mwx", "new");
    writeBytes(folder + "/dst/a.mwx", "old");
    testing_support::ScriptedCopyUi ui(platform::ReplaceAnswer::ReplaceAll);
    testing_support::FakeServices fake;
    platform::FileCopier copier(fake.files, fake.dialogs, ui);
    copier.copy({nullptr, folder + "/src/*.mwx", folder + "/dst", 0});
    EXPECT_EQ(testing_support::readBytes(folder + "/dst/a.mwx"), "new");
    const QString trash = mountPoint + "/.Trash-" + QString::number(::getuid());
    EXPECT_EQ(testing_support::readBytes(trash + "/files/a.mwx"), "old");
    const QByteArray info = testing_support::readBytes(trash + "/info/a.mwx.trashinfo");
    // A trash at a file system's top keeps the path from that top.
    EXPECT_TRUE(info.contains("\nPath=work/dst/a.mwx\n")) << info.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tmp.path() + "/home/.local/share/Trash/files/a.mwx"));
}

// A class folder lies somewhere inside a share that each PC mounts at a place of its own: its
// replaced works go to its own trash, named from the class folder, out of the works list.
TEST_F(MountedDisk, AWorkReplacedInTheClassFolderGoesToTheClassFoldersTrash)
{
    const QString classFolder = mountPoint + "/school/class 3";
    const QString works = classFolder + QStringLiteral("/【みんなのLOGO】");
    writeBytes(classFolder + "/mine/a.mwx", "new");
    writeBytes(works + "/a.mwx", "old");
    testing_support::ScriptedCopyUi ui(platform::ReplaceAnswer::ReplaceAll);
    testing_support::FakeServices fake;
    platform::FileCopier copier(fake.files, fake.dialogs, ui);
    copier.setClassFolder(classFolder);
    copier.copy({nullptr, classFolder + "/mine/*.mwx", works, 0});
    EXPECT_EQ(testing_support::readBytes(works + "/a.mwx"), "new");
    const QString trash = classFolder + "/.Trash-" + QString::number(::getuid());
    EXPECT_EQ(testing_support::readBytes(trash + "/files/a.mwx"), "old");
    const QByteArray info = testing_support::readBytes(trash + "/info/a.mwx.trashinfo");
    EXPECT_TRUE(info.contains(
        "\nPath=" + QStringLiteral("【みんなのLOGO】/a.mwx").toUtf8().toPercentEncoding("/") +
        "\n"))
        << info.toStdString();
    EXPECT_EQ(QDir(works).entryList(QDir::Files | QDir::Hidden), QStringList{"a.mwx"});
    EXPECT_FALSE(QFileInfo::exists(mountPoint + "/.Trash-" + QString::number(::getuid())));
}

TEST_P(FullDisk, KeepsTheOldFileWholeAndReportsAsBefore)
{
    const Case c = GetParam();
    // What the write gives on a disk with room.
    const QString roomy = tmp.path() + "/roomy";
    setUpOld(c.op, roomy);
    const auto old = snapshot(roomy);
    ASSERT_TRUE(runOperation(c.op, roomy).isEmpty());
    const auto written = snapshot(roomy);

    const QString folder = mountPoint + "/work";
    setUpOld(c.op, folder);
    fill(c.free);
    const QStringList said = runOperation(c.op, folder);
    const auto after = snapshot(folder);

    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        const QString& name = it.key();
        const bool isNew = after.contains(name) && after.value(name) == written.value(name);
        const bool isOld = after.contains(name) && after.value(name) == it.value();
        // The library's rebuild deletes its two files before it writes them.
        const bool rebuiltAway = c.op == Operation::Library && !after.contains(name) &&
                                 (name == "index.txt" || name == "thumb.bmp");
        EXPECT_TRUE(isNew || isOld || rebuiltAway)
            << name.toStdString() << ": " << after.value(name).size() << " bytes";
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        // Without room for a trash, a replaced work stays beside under a dated name.
        if (c.op == Operation::Copy && it.key().contains(" (20")) {
            const QString original = it.key().section(" (", 0, 0) + ".mwx";
            EXPECT_EQ(it.value(), old.value(original)) << it.key().toStdString();
            continue;
        }
        EXPECT_TRUE(written.contains(it.key()) || old.contains(it.key()))
            << "stray " << it.key().toStdString();
        if (!old.contains(it.key())) { // a new file is whole
            EXPECT_EQ(it.value(), written.value(it.key())) << it.key().toStdString();
        }
    }
    // The language file says what failed; memos and the library stay silent, as before.
    if (c.op == Operation::Language) {
        EXPECT_EQ(!said.isEmpty(), after.value("MWEx.ini") == "Kanji")
            << said.join(" | ").toStdString();
    }
    if (c.op == Operation::Memo || c.op == Operation::Library) {
        EXPECT_TRUE(said.isEmpty()) << said.join(" | ").toStdString();
    }
    // Each copy that did not arrive is named.
    if (c.op == Operation::Copy) {
        for (const QString name : {"dst/a.mwx", "dst/b.mwx", "dst/c.mwx"}) {
            if (after.value(name) != written.value(name)) {
                EXPECT_TRUE(said.join('\n').contains(QFileInfo(name).fileName()))
                    << name.toStdString() << " failed without a word";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Writes, FullDisk, ::testing::ValuesIn([] {
        std::vector<Case> cases;
        for (const Operation op : {Operation::Memo, Operation::Language, Operation::Capture,
                                   Operation::Copy, Operation::Library})
            for (const qint64 free : {0LL, 4096LL, 16384LL, 65536LL, 1LL << 20, 3LL << 20})
                cases.push_back({op, free});
        return cases;
    }()),
    [](const auto& info) {
        return std::string(nameOf(info.param.op)) + "_" + std::to_string(info.param.free / 1024) +
               "k_free";
    });

} // namespace
