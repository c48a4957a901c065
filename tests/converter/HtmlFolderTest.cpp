// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/HtmlFolder.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace
{

// Checks which names in a real temporary folder are listed as pages, and that a folder whose
// listing fails gives an empty list instead of an error.
TEST(HtmlFolder, ListsHtmAndHtmlInAnyCaseButNotHiddenOrOthers)
{
    QTemporaryDir dir;
    for (const char* name : {"page.htm", "page.html", "notes.txt", "B.HTM", "c.HtMl", ".hidden.htm",
                             "x.htmx", "y.htm.bak", "z.ht"})
        testing_support::writeBytes(dir.filePath(QString::fromLatin1(name)), "x");
    // A folder with a page's name must not appear among the pages.
    QDir(dir.path()).mkdir(QStringLiteral("folder.htm"));
    const testing_support::FakeFileSystem files;
    EXPECT_EQ(recodio::HtmlFolder::list(files, dir.path()),
              (QStringList{"B.HTM", "c.HtMl", "page.htm", "page.html"}));
}

TEST(HtmlFolder, AFolderThatCannotBeListedShowsNoPages)
{
    QTemporaryDir dir;
    testing_support::writeBytes(dir.filePath(QStringLiteral("page.htm")), "x");
    testing_support::FakeFileSystem files;
    files.listFailures.insert(dir.path());
    EXPECT_EQ(recodio::HtmlFolder::list(files, dir.path()), QStringList());
    // The folder was asked for exactly once: the empty result comes from the failed listing, which
    // is not tried again.
    EXPECT_EQ(files.listings, QStringList({dir.path()}));
}

} // namespace
