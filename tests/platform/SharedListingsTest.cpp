// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up's shared folder readings, asked for from several threads at once.
#include "platform/FileSystem.h"
#include "tests/support/Fakes.h"

#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::writeBytes;

// Look-ups from two threads while a reading is under way wait for it, and agree with the disk.
TEST(SharedListings, ThreadsShareOneReadingOfAFolder)
{
    QTemporaryDir tmp;
    const auto path = [&](const QString& rel) { return tmp.path() + '/' + rel; };
    for (int i = 0; i < 200; ++i)
        writeBytes(path(QStringLiteral("Works/w%1.mwx").arg(i)), "x");
    FileSystem fs;
    fs.shareListings();
    std::atomic_int found{0};
    fs.lookUpAhead([&] {
        for (int i = 0; i < 200; i += 2)
            found += fs.fileExists(path(QStringLiteral("works/W%1.MWX").arg(i))) ? 1 : 0;
        found += fs.fileExists(path("works/none.mwx")) ? 100 : 0;
    });
    for (int i = 1; i < 200; i += 2)
        found += fs.fileExists(path(QStringLiteral("works/W%1.MWX").arg(i))) ? 1 : 0;
    EXPECT_EQ(fs.listFiles(path("Works"), {".mwx"}).size(), 200);
    fs.endSharedListings();
    EXPECT_EQ(found.load(), 200);
}
