// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/CopyCommand.h"

#include <gtest/gtest.h>

using namespace gallerio;
using platform::CopyRequest;

namespace
{

// Checks how a copy command is planned and turned into requests, without touching a disk.
// planCopy() takes the folder shown, an index, a file name and the two folders, and yields source,
// target and question; copyRequests() expands that plan into wildcard copies. The owner is an
// arbitrary address that is compared and never dereferenced here, so no widget is needed.
QWidget* const kOwner = reinterpret_cast<QWidget*>(0x1234);
const QString kShared = QStringLiteral("/p/【みんなのLOGO】");
const QString kPersonal = QStringLiteral("/home/u/Desktop/【わたしのLOGO】");

TEST(CopyCommand, QuestionAndDirectionFromTheFolderShown)
{
    CopyPlan p = planCopy(SharedFolder, 0, "abc.mwx", kShared, kPersonal);
    EXPECT_EQ(p.F, "abc");
    EXPECT_EQ(p.FD1, kShared);
    EXPECT_EQ(p.FD2, kPersonal);
    EXPECT_EQ(p.INM1,
              QStringLiteral("【みんなLOGO】の abc を\r【わたしのLOGO】へコピーしていいですか？"));
    // The question's two lines are parted by a carriage return alone.
    EXPECT_FALSE(p.INM1.contains(u'\n'));

    // Each of these tags, the bare 3 included, gives the direction from personal to shared. With
    // index -1 and no name, F is empty while INM2 carries the word for everything.
    for (ShownFolder tag : {PersonalFolder, NoFolderShown, ShownFolder(3)}) {
        p = planCopy(tag, -1, QString(), kShared, kPersonal);
        EXPECT_EQ(p.F, QString());
        EXPECT_EQ(p.INM2, QStringLiteral("ぜんぶ"));
        EXPECT_EQ(p.FD1, kPersonal);
        EXPECT_EQ(p.FD2, kShared);
        EXPECT_EQ(p.INM1,
                  QStringLiteral(
                      "【 わたしのLOGO】の ぜんぶ を\r【みんなのLOGO】へコピーしていいですか？"));
    }
}

TEST(CopyCommand, BaseNameDropsOnlyTheLastExtension)
{
    EXPECT_EQ(removeExtension("a.b.mwx"), "a.b");
    EXPECT_EQ(removeExtension("abc"), "abc");
    EXPECT_EQ(planCopy(SharedFolder, 2, "v1.2.mwx", kShared, kPersonal).INM2, "v1.2");
}

TEST(CopyCommand, FiveCopiesInOrder)
{
    const auto requests =
        copyRequests(kOwner, planCopy(SharedFolder, 0, "abc.mwx", kShared, kPersonal));
    // The three work patterns begin with the base name, so abc* takes abcd.mwx along; the two
    // sound patterns ignore the name and take every sound.
    const std::vector<CopyRequest> expected{
        {kOwner, kShared + "/abc*.mwx", kPersonal, 0},
        {kOwner, kShared + "/abc*.mwa", kPersonal, 0},
        {kOwner, kShared + "/abc*.jpeg", kPersonal, 0},
        {kOwner, kShared + "/*.wav", kPersonal, 16},
        {kOwner, kShared + "/*.mid", kPersonal, 16},
    };
    EXPECT_EQ(requests, expected);

    // An empty base name turns abc*.mwx into *.mwx; the number of requests stays five.
    const auto all =
        copyRequests(kOwner, planCopy(PersonalFolder, -1, QString(), kShared, kPersonal));
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].from, kPersonal + "/*.mwx");
    EXPECT_EQ(all[0].toFolder, kShared);
    EXPECT_EQ(all[2].from, kPersonal + "/*.jpeg");
}

TEST(CopyCommand, AllWhileSearchingCopiesEachWorkShownAsOne)
{
    CopyPlan plan = planCopy(SharedFolder, -1, QString(), kShared, kPersonal);
    plan.filtered = true;
    plan.shown = {"かめ", "ABC", "abcd", "x"};
    // Sounds follow once at the end, not once per work: three works of three patterns and two
    // sounds make 11 requests.
    const std::vector<CopyRequest> expected{
        {kOwner, kShared + "/かめ*.mwx", kPersonal, 0},
        {kOwner, kShared + "/かめ*.mwa", kPersonal, 0},
        {kOwner, kShared + "/かめ*.jpeg", kPersonal, 0},
        {kOwner, kShared + "/ABC*.mwx", kPersonal, 0},
        {kOwner, kShared + "/ABC*.mwa", kPersonal, 0},
        {kOwner, kShared + "/ABC*.jpeg", kPersonal, 0},
        // abcd's files are ABC*'s already (patterns ignore letter case).
        {kOwner, kShared + "/x*.mwx", kPersonal, 0},
        {kOwner, kShared + "/x*.mwa", kPersonal, 0},
        {kOwner, kShared + "/x*.jpeg", kPersonal, 0},
        {kOwner, kShared + "/*.wav", kPersonal, 16},
        {kOwner, kShared + "/*.mid", kPersonal, 16},
    };
    EXPECT_EQ(copyRequests(kOwner, plan), expected);
}

} // namespace
