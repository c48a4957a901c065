// SPDX-License-Identifier: GPL-3.0-or-later
// Gallerio's and Recodio's writes on a class folder that lies on a file server, two PCs at once:
// every road that replaces a file, the two-PC memo race, and what a PC killed in the middle of
// a save leaves for the others.

#include "launcher/imaging/RegionSaver.h"
#include "launcher/shell/TextBuffer.h"
#include "launcher/works/MemoFile.h"
#include "launcher/works/MemoState.h"
#include "platform/FileLock.h"
#include "platform/FileReplacement.h"
#include "platform/TemporaryFiles.h"
#include "platform/widgets/FileCopier.h"
#include "tests/support/Fakes.h"
#include "tests/support/NetworkFileSystems.h"
#include "tests/support/ScriptedCopyUi.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using testing_support::readBytes;
using testing_support::writeBytes;

QString qt(const std::filesystem::path& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// The hidden names our writes use: none may stay once a write is done.
QStringList leftovers(const QString& folder)
{
    QStringList names;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (platform::temporaries::isTemporaryName(QFile::encodeName(name)) ||
            name.startsWith(".gallerio") || name.startsWith(".inplace~"))
            names << name;
    }
    return names;
}

QImage picture(QRgb colour)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

class ClassFolder : public testing_support::NetworkFolderTest
{
protected:
    QString a(const QString& name) const { return qt(pcA()) + '/' + name; }
    QString b(const QString& name) const { return qt(pcB()) + '/' + name; }
    QString onServer(const QString& name) const { return qt(server()) + '/' + name; }
};

} // namespace

// Each road that replaces a file, run by PC A over a file that is there: the server ends with
// the new bytes, nothing is said, and no temporary stays.
TEST_P(ClassFolder, EveryRoadThatReplacesAFileLeavesTheNewFile)
{
    struct Road {
        const char* name;
        QString file;   // replaced, in the folder
        QByteArray old; // what it holds first
        std::function<void(testing_support::FakeServices&)> run;
        QByteArray expected; // what the server must hold after
    };
    const QImage capture = picture(qRgb(200, 40, 20));
    const std::vector<Road> roads = {
        {"a memo saved on moving to the next work", "abc.txt", gallerio::memoBytes("old memo"),
         [&](testing_support::FakeServices& fake) {
             gallerio::MemoState state;
             state.tag = gallerio::WorkMemo;
             state.BKF = a("abc.txt");
             state.BKTEXT = "old memo\r\n";
             state.shown = {true, gallerio::memoBytes("old memo"), false, false};
             const gallerio::MemoSaveResult saved =
                 gallerio::saveIfEdited(fake.files, state, state.BKF, "new memo\r\n");
             EXPECT_EQ(saved.failure, QString());
         },
         gallerio::memoBytes("new memo")},
        {"a work replaced by a copy", "dst/abc.mwx", "old work",
         [&](testing_support::FakeServices& fake) {
             testing_support::ScriptedCopyUi ui(platform::ReplaceAnswer::ReplaceAll);
             platform::FileCopier copier(fake.files, fake.dialogs, ui);
             // As the program does: the replaced work goes to the class folder's own trash.
             copier.setClassFolder(qt(pcA()));
             copier.copy({nullptr, a("src/*.mwx"), a("dst"), 0});
         },
         "the new work"},
        {"a capture saved over a picture", "abc.bmp", "old picture",
         [&](testing_support::FakeServices& fake) {
             EXPECT_TRUE(gallerio::saveRegion(fake.files, a("abc.bmp"), capture));
         },
         gallerio::encodeBmp24(capture)},
        {"a capture saved over a JPEG", "abc.jpeg", "old picture",
         [&](testing_support::FakeServices& fake) {
             EXPECT_TRUE(gallerio::saveRegion(fake.files, a("abc.jpeg"), capture));
         },
         gallerio::encodeJpeg(capture, 100)},
        {"the kanji/hiragana switch",
         "MWEx.ini",
         "[Language]\r\nKanji\r\n",
         [&](testing_support::FakeServices& fake) {
             gallerio::TextBuffer buffer(fake.files);
             buffer.BLOAD(a("MWEx.ini"));
             buffer.BSAVE(a("MWEx.ini"), "Hiragana");
         },
         {}},
    };
    QDir().mkpath(onServer("src"));
    QDir().mkpath(onServer("dst"));
    writeBytes(onServer("src/abc.mwx"), "the new work");
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        writeBytes(a(road.file), road.old);
        testing_support::FakeServices fake;
        try {
            road.run(fake);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        for (const auto& shown : fake.dialogs.shown)
            ADD_FAILURE() << "said: " << shown.text.toStdString();
        ASSERT_TRUE(QFile::exists(onServer(road.file))) << "the file is gone";
        const QByteArray now = readBytes(onServer(road.file));
        if (road.expected.isEmpty()) {
            EXPECT_NE(now, road.old);
            EXPECT_TRUE(now.contains("Hiragana")) << now.toStdString();
        } else {
            EXPECT_EQ(now, road.expected);
        }
        EXPECT_EQ(leftovers(onServer(QFileInfo(road.file).path())).join('\n').toStdString(), "");
    }
}

// Recodio on the class folder: the page is converted in place.
TEST_P(ClassFolder, RecodioConvertsAPageOfTheFolder)
{
    const QByteArray page = "<html><head><meta http-equiv=\"Content-Type\" "
                            "content=\"text/html; charset=Shift_JIS\"></head><body>"
                            "\x82\xa0\x82\xa2\x82\xa4</body></html>\r\n";
    writeBytes(a("index.htm"), page);
    QProcess recodio;
    recodio.setWorkingDirectory(qt(pcA()));
    recodio.start(QStringLiteral(RECODIO_PROGRAM), {QStringLiteral("--convert"), qt(pcA())});
    ASSERT_TRUE(recodio.waitForFinished(60000));
    EXPECT_EQ(recodio.exitCode(), 0) << recodio.readAllStandardOutput().toStdString();
    const QByteArray now = readBytes(onServer("index.htm"));
    EXPECT_TRUE(now.contains("charset=UTF-8")) << now.toStdString();
    EXPECT_TRUE(now.contains(QStringLiteral("あいう").toUtf8())) << now.toStdString();
    EXPECT_EQ(leftovers(qt(server())).join('\n').toStdString(), "");
}

// Two PCs save their own texts into one memo at one instant, round after round: both texts are
// kept every time, as on a local disk.
TEST_P(ClassFolder, TwoPcsSavingOneMemoAtOneInstantKeepBothTexts)
{
    constexpr int kRounds = 40;
    QTemporaryDir barriers;
    QTemporaryDir homeA;
    QTemporaryDir homeB;
    const QString memo = QStringLiteral("abc.txt");
    const auto start = [&](QProcess& pc, const QString& mount, const char* name,
                           const QString& home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        pc.setProcessEnvironment(env);
        pc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pc.start(QStringLiteral(MEMO_RACE_PC), {mount + '/' + memo, QString::fromLatin1(name),
                                                barriers.path(), QString::number(kRounds)});
        ASSERT_TRUE(pc.waitForStarted());
    };
    QProcess first;
    QProcess second;
    start(first, qt(pcA()), "PC-A", homeA.path());
    start(second, qt(pcB()), "PC-B", homeB.path());
    const auto waitFor = [](const QString& path) {
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(path) && waited.elapsed() < 30000)
            ::usleep(500);
        return QFile::exists(path);
    };
    int lost = 0;
    QStringList failures;
    QElapsedTimer took;
    took.start();
    for (int r = 1; r <= kRounds; ++r) {
        const QString round = barriers.path() + '/' + QString::number(r);
        writeBytes(onServer(memo), gallerio::memoBytes(QStringLiteral("old %1").arg(r)));
        writeBytes(round + ".ready", {});
        ASSERT_TRUE(waitFor(round + ".PC-A.loaded") && waitFor(round + ".PC-B.loaded"));
        writeBytes(round + ".go", {});
        ASSERT_TRUE(waitFor(round + ".PC-A.done") && waitFor(round + ".PC-B.done"));
        for (const char* pc : {"PC-A", "PC-B"}) {
            const QByteArray said = readBytes(round + '.' + pc + ".done");
            if (!said.isEmpty())
                failures << QString::fromUtf8(said);
        }
        const QByteArray now = readBytes(onServer(memo));
        const bool both = now.contains(QStringLiteral("PC-A %1\r\n").arg(r).toUtf8()) &&
                          now.contains(QStringLiteral("PC-B %1\r\n").arg(r).toUtf8());
        lost += !both;
        if (!both)
            std::printf("round %d lost a text: %s\n", r, now.toStdString().c_str());
    }
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(second.waitForFinished(30000));
    std::printf("[ memo race ] %s: %d rounds, %d lost a text, %.1f s\n",
                testing_support::networkFileSystemName(
                    ::testing::TestParamInfo<testing_support::NetworkFileSystem>(GetParam(), 0))
                    .c_str(),
                kRounds, lost, took.elapsed() / 1000.0);
    EXPECT_EQ(lost, 0) << "rounds that lost a text";
    EXPECT_EQ(failures.join('\n').toStdString(), "");
    EXPECT_EQ(leftovers(qt(server())).join('\n').toStdString(), "");
}

// A PC killed in the middle of a save leaves its lock: the next save of any PC takes it over at
// once, since a lock is held for milliseconds, whoever made it.
TEST_P(ClassFolder, AKilledPcsLockDoesNotSlowTheOthersSaves)
{
    const QString lock = onServer(QFile::decodeName(platform::FileLock::lockName(
        "abc.txt", gallerio::memoVersion(true, gallerio::memoBytes("old")))));
    QDir().mkdir(lock);
    writeBytes(lock + "/owner", "0123456789ab pc-7 4242 1f2e3d\n");
    const time_t then = ::time(nullptr) - 30;
    const timespec when[2] = {{then, 0}, {then, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(lock + "/owner").constData(), when, 0);
    ::utimensat(AT_FDCWD, QFile::encodeName(lock).constData(), when, 0);
    writeBytes(onServer("abc.txt"), gallerio::memoBytes("old"));
    platform::FileSystem files;
    gallerio::MemoState state;
    state.tag = gallerio::WorkMemo;
    state.BKF = b("abc.txt");
    state.BKTEXT = "old\r\n";
    state.shown = {true, gallerio::memoBytes("old"), false, false};
    QElapsedTimer took;
    took.start();
    const gallerio::MemoSaveResult saved = gallerio::saveIfEdited(files, state, state.BKF, "new");
    EXPECT_LT(took.elapsed(), 1000);
    EXPECT_EQ(saved.failure, QString());
    EXPECT_EQ(readBytes(onServer("abc.txt")), gallerio::memoBytes("new"));
    EXPECT_EQ(leftovers(qt(server())).join('\n').toStdString(), "");
}

// A copy killed on another PC leaves a full-size temporary: any PC's start removes it once it is
// older than any copy takes, by the server's clock; a younger one (a copy going on) stays.
TEST_P(ClassFolder, AnotherPcsTemporaryGoesOnceItIsAnHourOld)
{
    const QByteArray elsewhere("0123456789ab");
    const QString old =
        onServer(QFile::decodeName(platform::temporaries::nameFor(4242, elsewhere)));
    const QString young =
        onServer(QFile::decodeName(platform::temporaries::nameFor(4243, elsewhere)));
    writeBytes(old, QByteArray(1 << 20, 'w'));
    writeBytes(young, QByteArray(1 << 20, 'w'));
    const auto age = [](const QString& path, time_t seconds) {
        const timespec when[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, 0);
    };
    age(old, 2 * 60 * 60);
    age(young, 10 * 60);
    platform::FileSystem files;
    EXPECT_EQ(files.removeLeftovers(qt(pcB())), 1);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(young));
}

INSTANTIATE_TEST_SUITE_P(, ClassFolder, ::testing::ValuesIn(testing_support::networkFileSystems()),
                         testing_support::networkFileSystemName);
