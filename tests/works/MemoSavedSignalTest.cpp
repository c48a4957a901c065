// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/WorksContext.h"
#include "tests/support/Fakes.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gallerio;
using testing_support::writeBytes;

namespace
{

// The calendar's marks and the search follow the memos the works state writes or deletes.
TEST(MemoSaved, EveryWriteAndDeleteIsToldWithItsPathAndNothingElse)
{
    QTemporaryDir tmp;
    const QString shared = tmp.path() + "/shared";
    writeBytes(shared + "/A.mwx", "MWX");
    writeBytes(shared + "/B.mwx", "MWX");
    writeBytes(shared + "/2020_03_10.txt", "\xEF\xBB\xBFtenth\r\n");
    testing_support::FakeFileSystem files;
    testing_support::FakeClock clock;
    const WorksFolders folders{shared, tmp.path() + "/personal"};
    WorksContext context(files, clock, folders);
    // Stands in for the text on screen. textShown writes into it and the text source reads from
    // it, so changing pane below has the effect of typing. The connection must exist before
    // startUp, or the first text shown would be missed.
    QString pane;
    QObject::connect(&context.pane(), &MemoPane::textShown, [&](const QString& t) { pane = t; });
    context.pane().setTextSource([&] { return pane; });
    context.startUp();
    ASSERT_TRUE(context.selectFirstWork());
    context.listClicked(0);
    // Created after the start-up and the first selection, so it records just the saves made by the
    // steps below.
    QSignalSpy saved(&context.pane(), &MemoPane::saved);

    // Moving away is what saves: each click first stores the memo that was showing. That gives
    // A.txt written, B skipped, the tenth deleted and the eleventh written, three signals in that
    // order.
    pane += "abc";
    context.listClicked(1);                      // moved by keys with A's memo edited
    context.calendarClicked(QDate(2020, 3, 10)); // B unedited: nothing written
    pane.clear();
    context.calendarClicked(QDate(2020, 3, 11)); // the tenth cleared: deleted
    pane += "diary";
    context.calendarClicked(QDate(2020, 3, 12));

    QStringList paths;
    for (const QList<QVariant>& args : saved)
        paths << args.at(0).toString();
    EXPECT_EQ(paths, QStringList({shared + "/A.txt", shared + "/2020_03_10.txt",
                                  shared + "/2020_03_11.txt"}));
    EXPECT_FALSE(QFile::exists(shared + "/2020_03_10.txt"));
    EXPECT_TRUE(QFile::exists(shared + "/2020_03_11.txt"));
}

} // namespace
