// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/ConversionBatch.h"
#include "converter/TForm1.h"
#include "portable/TextCodec.h"
#include "tests/support/Fakes.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using recodio::BatchPage;
using recodio::ConversionBatch;
using recodio::PageVerdict;
using testing_support::readBytes;
using testing_support::sjisPage;
using testing_support::writeBytes;

namespace
{

// Swaps a page, or the folder holding it, for a link to another place in the middle of a run, and
// checks that nothing is written through that link. The pages are known before the run starts; the
// hook set with setBeforePage() then makes the swap just as page.htm comes up. The same cases go
// through ConversionBatch directly and through the window, and both end in
// expectNothingElsewhereChanged().
struct SwapCase {
    const char* name;
    const char* swapped; // what becomes a link, when the run reaches page.htm
    bool folder;
};

void PrintTo(const SwapCase& c, std::ostream* os)
{
    *os << c.name;
}

// A page or a folder swapped for a link to another place between the walk and the write: the
// run never writes there, and says the page was not converted.
class LinkSwap : public ::testing::TestWithParam<SwapCase>
{
protected:
    void SetUp() override
    {
        QDir(m_root.path()).mkpath(QStringLiteral("site/sub"));
        QDir(m_root.path()).mkpath(QStringLiteral("elsewhere"));
        writeBytes(path("site/sub/page.htm"), sjisPage(QStringLiteral("なか")));
        writeBytes(path("site/sub/other.htm"), sjisPage(QStringLiteral("ほか")));
        // Has the same file name as the page in the site, so that a path through a swapped folder
        // still leads to a real page that could be overwritten.
        writeBytes(path("elsewhere/page.htm"), sjisPage(QStringLiteral("そと")));
        m_before = readBytes(path("elsewhere/page.htm"));
    }

    QString path(const QString& name) const { return m_root.filePath(name); }

    // The swap, done once when the run reaches page.htm.
    void swap(const BatchPage& page)
    {
        // The end of the name fits both "sub/page.htm" from the batch and a bare "page.htm" from
        // the window.
        if (m_swapped || !page.shown.endsWith(QLatin1String("page.htm")))
            return;
        m_swapped = true;
        const QString swapped = path(QString::fromLatin1(GetParam().swapped));
        // Moved aside, not deleted: the old name has to be free before the link can take it.
        ASSERT_TRUE(QFile::rename(swapped, swapped + QStringLiteral(".moved")));
        ASSERT_TRUE(QFile::link(GetParam().folder ? path("elsewhere") : path("elsewhere/page.htm"),
                                swapped));
    }

    void expectNothingElsewhereChanged()
    {
        // If the hook never fired, the checks below would pass without having tested anything.
        EXPECT_TRUE(m_swapped);
        EXPECT_EQ(readBytes(path("elsewhere/page.htm")), m_before);
        // Hidden files are listed too, so a temporary left beside the target would show.
        EXPECT_EQ(QDir(path("elsewhere")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"page.htm"});
    }

    QTemporaryDir m_root;
    QByteArray m_before;
    bool m_swapped = false;
};

TEST_P(LinkSwap, TheBatchNeverWritesOutOfTheTree)
{
    const QString site = path("site");
    QList<BatchPage> pages;
    // Gathered before the swap, as a walk would do. other.htm comes first, so it is converted
    // while the tree is still whole.
    for (const char* name : {"sub/other.htm", "sub/page.htm"}) {
        pages << ConversionBatch::gather(site, QDir(site).filePath(QLatin1String(name)),
                                         QLatin1String(name));
    }
    ConversionBatch batch(ConversionBatch::Mode::Convert);
    batch.setBeforePage([&](const BatchPage& page) { swap(page); });
    const ConversionBatch::Result result = batch.run(pages);
    expectNothingElsewhereChanged();
    ASSERT_EQ(result.verdicts.size(), 2);
    EXPECT_EQ(result.verdicts[0].kind, PageVerdict::Kind::Convert);
    EXPECT_NE(result.verdicts[1].kind, PageVerdict::Kind::Convert);
    // Only other.htm counts; the swapped page must not be added to the total.
    EXPECT_EQ(result.converted, 1);
}

TEST_P(LinkSwap, TheWindowGoesTheSameRoad)
{
    testing_support::FakeServices fakes;
    // The window opens site/sub itself, so in the folder case its own root becomes the link.
    recodio::TForm1 form(fakes.services, path("site/sub"));
    form.show();
    form.setBeforePage([&](const BatchPage& page) {
        // The window's folder is the tree: its own swap is a page's.
        swap(page);
    });
    form.SpeedButton1Click();
    expectNothingElsewhereChanged();
    for (int i = 0; i < form.ListBox9->count(); ++i)
        EXPECT_FALSE(form.ListBox9->item(i)->text().startsWith(QLatin1String("page.htm")));
}

// In the case "Folder", site/sub moves to site/sub.moved and the name site/sub becomes a link, so
// site/sub/page.htm now means elsewhere/page.htm.
INSTANTIATE_TEST_SUITE_P(Swaps, LinkSwap,
                         ::testing::Values(SwapCase{"Page", "site/sub/page.htm", false},
                                           SwapCase{"Folder", "site/sub", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
