// SPDX-License-Identifier: GPL-3.0-or-later
// Pages that hold the same bytes, and pages another program writes while a batch runs: each
// ends with the verdict that is true of it.
#include "converter/ConversionBatch.h"
#include "portable/TextCodec.h"
#include "tests/support/Fakes.h"
#include "tests/support/Fixtures.h"

#include <QDir>
#include <QFile>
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

const QByteArray kBom("\xEF\xBB\xBF");

class AlikePages : public ::testing::Test
{
protected:
    QString path(const QString& name) const { return m_root.filePath(name); }

    QList<BatchPage> gather(const QStringList& names) const
    {
        QList<BatchPage> pages;
        for (const QString& name : names)
            pages << ConversionBatch::gather(m_root.path(), path(name), name);
        return pages;
    }

    QTemporaryDir m_root;
};

// Copies of one page are separate files: each is converted on its own, and none is said to be
// another one under a second name.
TEST_F(AlikePages, CopiesOfOnePageAreEachConvertedAsThemselves)
{
    const QStringList names{"a.htm", "b.htm", "c.htm", "other.htm"};
    for (const QString& name : names.first(3))
        writeBytes(path(name), sjisPage(QStringLiteral("おなじ")));
    writeBytes(path("other.htm"), sjisPage(QStringLiteral("ちがう")));
    ConversionBatch batch(ConversionBatch::Mode::Convert);
    const ConversionBatch::Result result = batch.run(gather(names));
    ASSERT_EQ(result.verdicts.size(), 4);
    EXPECT_EQ(result.converted, 4);
    for (const PageVerdict& v : result.verdicts) {
        EXPECT_EQ(v.kind, PageVerdict::Kind::Convert) << v.shown.toStdString();
        EXPECT_TRUE(v.reason.isEmpty()) << v.reason.toStdString();
    }
    const QByteArray converted =
        kBom + QStringLiteral("<meta charset=\"UTF-8\">\r\n<p>おなじ</p>\r\n").toUtf8();
    for (const QString& name : names.first(3))
        EXPECT_EQ(readBytes(path(name)), converted) << name.toStdString();
    EXPECT_EQ(QDir(m_root.path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
}

// A page that another program writes after the batch read it keeps that program's bytes; the
// verdict says so, and the page is not named among the pages whose text cannot be read.
TEST_F(AlikePages, APageWrittenMeanwhileIsKeptForThatReasonAlone)
{
    const QByteArray theirs = sjisPage(QStringLiteral("あとから"));
    for (const char* name : {"first.htm", "second.htm"})
        writeBytes(path(name), sjisPage(QStringLiteral("まえ")));
    ConversionBatch batch(ConversionBatch::Mode::Convert);
    batch.setBeforePage([&](const BatchPage& page) {
        if (page.shown == QLatin1String("second.htm"))
            writeBytes(path("first.htm"), theirs);
    });
    const ConversionBatch::Result result = batch.run(gather({"first.htm", "second.htm"}));
    ASSERT_EQ(result.verdicts.size(), 2);
    EXPECT_EQ(result.verdicts[0].kind, PageVerdict::Kind::Keep);
    EXPECT_EQ(result.verdicts[0].reason, QStringLiteral("変換中にほかのプログラムが書き換えた"));
    EXPECT_FALSE(result.verdicts[0].listed);
    EXPECT_EQ(readBytes(path("first.htm")), theirs);
    EXPECT_EQ(result.verdicts[1].kind, PageVerdict::Kind::Convert);
}

} // namespace
