// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/DiaryDays.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gallerio;
using testing_support::writeBytes;

namespace
{

// Checks which days of a month are marked for a diary, using real files in a temporary folder.
// DiaryDays is given a file system, which records its listings, and a function that turns a date
// into the text its files are named by. update() reads one folder and month and returns whether
// the marks changed; days() and previousDays() then give the new marks and those before.
class DiaryDaysTest : public ::testing::Test
{
protected:
    QString file(const QString& name)
    {
        const QString path = tmp.path() + "/" + name;
        writeBytes(path, "x");
        return path;
    }
    QTemporaryDir tmp;
    testing_support::FakeFileSystem fs;
    QString format = QStringLiteral("yyyy/MM/dd");
    // Declared after fs and format, which it needs. The lambda reads format at each call, so a
    // test may change it before update(); 15 January 2027 becomes 2027_01_15.
    DiaryDays days{fs, [this](const QDate& d) { return d.toString(format).replace('/', '_'); }};
};

TEST_F(DiaryDaysTest, MemosAndPicturesOfTheMonthShownAreMarked)
{
    file("2027_01_01.txt");
    file("2027_01_15.JPG");
    file("2027_01_20.jpeg");
    const QString last = file("2027_01_31.bmp");
    file("2026_12_31.txt"); // another month
    file("2027_02_01.txt");
    file("2027_01_05.mwx"); // a work alone is no diary
    file("2027_01_06.wav");
    QDir().mkpath(tmp.path() + "/2027_01_10.txt"); // a folder holds no memo

    EXPECT_TRUE(days.update(tmp.path(), 2027, 1));
    EXPECT_EQ(days.days(), QList<QDate>({QDate(2027, 1, 1), QDate(2027, 1, 15), QDate(2027, 1, 20),
                                         QDate(2027, 1, 31)}));
    EXPECT_FALSE(days.update(tmp.path(), 2027, 1)) << "nothing changed";

    QFile::remove(last);
    EXPECT_TRUE(days.update(tmp.path(), 2027, 1));
    // The four marks from before the removal are kept for comparison with the three that remain.
    EXPECT_EQ(days.previousDays().size(), 4);
    EXPECT_EQ(days.days().size(), 3);

    EXPECT_TRUE(days.update(tmp.path(), 2026, 12));
    EXPECT_EQ(days.days(), QList<QDate>{QDate(2026, 12, 31)});
}

TEST_F(DiaryDaysTest, TheDateTextOfTheSystemNamesTheFiles)
{
    // This format has no slash to replace, so the 18th's hyphenated name fits and the 17th's
    // underscores do not.
    format = QStringLiteral("yyyy-MM-dd");
    file("2020_03_17.txt");
    file("2020-03-18.txt");
    days.update(tmp.path(), 2020, 3);
    EXPECT_EQ(days.days(), QList<QDate>{QDate(2020, 3, 18)});
}

TEST_F(DiaryDaysTest, AMonthIsReadFromOneListingWhateverTheLetterCase)
{
    file("2027_01_03.TXT");
    file("2027_01_04.Bmp");
    days.update(tmp.path(), 2027, 1);
    EXPECT_EQ(days.days(), QList<QDate>({QDate(2027, 1, 3), QDate(2027, 1, 4)}));
    // One listing serves the whole month; the days are not looked up one by one.
    EXPECT_EQ(fs.listings, QStringList{tmp.path()});
}

TEST_F(DiaryDaysTest, NoFolderOrAMissingOneMarksNothing)
{
    file("2020_03_17.txt");
    days.update(tmp.path(), 2020, 3);
    // True because the mark of the 17th, set just before, is gone.
    EXPECT_TRUE(days.update(QString(), 2020, 3));
    EXPECT_TRUE(days.days().isEmpty());
    days.update(tmp.path() + "/gone", 2020, 3);
    EXPECT_TRUE(days.days().isEmpty());
}

} // namespace
