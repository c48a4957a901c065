// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/CharsetRewrite.h"
#include "portable/TextCodec.h"
#include "tests/converter/Html5libCases.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <map>

using recodio::CharsetRewrite;
using recodio::RewriteBranch;
using testing_support::Html5libCase;
using testing_support::readHtml5libCases;

namespace
{

// Runs the charset rewriting over html5lib's encoding documents, which SetUp loads anew for each
// test. The first test works out the expected text of every rewritten document by its own means
// and compares it, the second holds chosen documents against fixed results, and the third looks at
// one Japanese page. plan() says what would be done and why, rewrite() gives the new bytes or
// nothing, and the two must agree. savedText() brings an expected text into the form of a saved
// page, with CR LF breaks and one at the end.
QString savedText(QString text)
{
    text = portable::normaliseBreaks(text);
    // Runs after the breaks are made equal, so looking for the LF is enough: "a\nb" becomes
    // "a\r\nb\r\n". An empty text stays empty.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QStringLiteral("\r\n");
    return text;
}

class Html5lib : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_cases = readHtml5libCases();
        // In CI the data is always there: a broken path must fail, not hide these tests.
        if (m_cases.empty() && qEnvironmentVariableIsSet("CI"))
            FAIL() << "html5lib encoding tests not found in " << HTML5LIB_ENCODING_DIR;
        // Elsewhere missing data only skips. After a skip or a fatal failure in SetUp, googletest
        // does not run the test body.
        if (m_cases.empty())
            GTEST_SKIP() << "html5lib encoding tests not found in " << HTML5LIB_ENCODING_DIR;
    }
    std::vector<Html5libCase> m_cases;
};

// Every document either keeps its bytes or becomes the same text, in UTF-8 with CR LF breaks,
// with only the first declaration's value changed.
TEST_F(Html5lib, EveryDocumentKeptOrSameTextWithNewValue)
{
    for (const Html5libCase& c : m_cases) {
        SCOPED_TRACE(c.source.toStdString());
        const recodio::RewritePlan plan = CharsetRewrite::plan(c.data);
        const std::optional<QByteArray> out = CharsetRewrite::rewrite(c.data);
        // A plan that promises a rewrite must deliver one, and a plan that keeps the page must
        // give no bytes.
        ASSERT_EQ(out.has_value(), plan.rewrites());
        if (!out)
            continue;
        ASSERT_TRUE(out->startsWith("\xEF\xBB\xBF"));
        // The original text, read independently: by its mark, or by iconv in the plan's charset.
        const portable::TextEncoding bom = portable::detectEncoding(c.data);
        // A byte-order mark outranks the plan's charset. Without one, value() throws if iconv
        // cannot read the bytes in that charset, which fails the test.
        const QString original =
            bom != portable::TextEncoding::Ansi
                ? portable::decodeWithBom(c.data).text
                : portable::decodeStrict(c.data, plan.charset.constData()).value();
        QString expected = original;
        // The first "charset=" outside comments, as browsers read a page.
        qsizetype key = -1;
        // Steps over each comment that opens before the next "charset=". In "<!-- charset=x
        // --><meta charset=y>" the first hit, 5, lies behind the comment at 0, so the search goes
        // on from 18 and stops with the hit at 24.
        for (qsizetype from = 0;;) {
            key = expected.indexOf(QLatin1String("charset="), from);
            const qsizetype comment = expected.indexOf(QLatin1String("<!--"), from);
            if (key < 0 || comment < 0 || key < comment)
                break;
            // Starts behind the four characters of "<!--", so that its own dashes are not taken
            // for part of the end.
            const qsizetype end = expected.indexOf(QLatin1String("-->"), comment + 4);
            ASSERT_GE(end, 0);
            from = end + 3;
        }
        ASSERT_GE(key, 0);
        // 8 is the length of "charset="; an opening quote is stepped over and stays in the text.
        qsizetype valueAt = key + 8;
        if (expected[valueAt] == '"' || expected[valueAt] == '\'')
            ++valueAt;
        // Shows that this search and the plan mean the same place. The declared value includes
        // line breaks at its start: for "charset=\niso8859-2" it begins with the break.
        ASSERT_EQ(expected.mid(valueAt, plan.declared.size()), plan.declared);
        // Must come before savedText(): the position and the length count the original breaks,
        // which may grow from one character to two.
        expected.replace(valueAt, plan.declared.size(), QStringLiteral("UTF-8"));
        EXPECT_EQ(QString::fromUtf8(out->mid(3)), savedText(expected));
    }
}

// Which declarations are found and changed, case by case.
TEST_F(Html5lib, DeclarationsFoundAndChanged)
{
    struct Expectation {
        RewriteBranch branch;
        const char* saved; // the text after the byte-order mark; nullptr when kept
    };
    // The key is the whole document, so an entry is found whatever file or number it has in the
    // data.
    const std::map<QByteArray, Expectation> expectations = {
        {"<!DOCTYPE HTML>\n<!-- (control test - for the other tests to work, this should pass - "
         "you may have to set your defaults appropriately) -->",
         {RewriteBranch::NoDeclaration, nullptr}},
        {"<!DOCTYPE HTML>\n<meta charset=\"iso8859-2\">",
         {RewriteBranch::Other, "<!DOCTYPE HTML>\r\n<meta charset=\"UTF-8\">\r\n"}},
        {"<!DOCTYPE HTML>\n<meta charset='iso8859-2'>",
         {RewriteBranch::Other, "<!DOCTYPE HTML>\r\n<meta charset='UTF-8'>\r\n"}},
        {"<!DOCTYPE HTML>\n<meta charset=iso8859-2>",
         {RewriteBranch::Other, "<!DOCTYPE HTML>\r\n<meta charset=UTF-8>\r\n"}},
        {"<!DOCTYPE HTML>\n<meta http-equiv=\"Content-Type\" content=text/html; "
         "charset=iso8859-2>",
         {RewriteBranch::Other,
          "<!DOCTYPE HTML>\r\n<meta http-equiv=\"Content-Type\" content=text/html; "
          "charset=UTF-8>\r\n"}},
        {"<!DOCTYPE HTML>\n<meta charset=\"\niso8859-2\n\">",
         {RewriteBranch::Other, "<!DOCTYPE HTML>\r\n<meta charset=\"UTF-8\">\r\n"}},
        {"<!DOCTYPE HTML>\n<meta charset=\niso8859-2\n>",
         {RewriteBranch::Other, "<!DOCTYPE HTML>\r\n<meta charset=UTF-8\r\n>\r\n"}},
        // The quoted value would run over markup to a later quote: not a declaration.
        {"<!DOCTYPE HTML>\n<meta charset=\"iso8859-2>\n<p>\"</p>",
         {RewriteBranch::NoDeclaration, nullptr}},
        {"<!DOCTYPE HTML>\n<meta charset=iso8859-2\">\n<p>\"</p>",
         {RewriteBranch::Other, "<!DOCTYPE HTML>\r\n<meta charset=UTF-8\">\r\n<p>\"</p>\r\n"}},
        {"<!DOCTYPE HTML>\n<meta charset=\"ISO-8859-1\">\n<meta charset=\"iso8859-2\">",
         {RewriteBranch::Other,
          "<!DOCTYPE HTML>\r\n<meta charset=\"UTF-8\">\r\n<meta charset=\"iso8859-2\">\r\n"}},
        {"\xEF\xBB\xBF<!DOCTYPE HTML>\n<meta charset=\"ISO-8859-1\">\n<!-- Starts with UTF-8 BOM "
         "-->",
         {RewriteBranch::Other,
          "<!DOCTYPE HTML>\r\n<meta charset=\"UTF-8\">\r\n<!-- Starts with UTF-8 BOM -->\r\n"}},
        {"<meta charset=euc-jp", {RewriteBranch::NoDeclaration, nullptr}},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset='utf-8\">",
         {RewriteBranch::NoDeclaration, nullptr}},
        // UTF-8 bytes under a UTF-8 label in lower case: kept as they are.
        {"<!-- -->\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
         {RewriteBranch::AlreadyUtf8, nullptr}},
        {"<!-- -->\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf",
         {RewriteBranch::NoDeclaration, nullptr}},
    };
    std::map<QByteArray, bool> seen;
    for (const Html5libCase& c : m_cases) {
        const auto it = expectations.find(c.data);
        // Documents without an entry are left to the test above, which goes through all of them.
        if (it == expectations.end())
            continue;
        SCOPED_TRACE(c.source.toStdString());
        seen[c.data] = true;
        EXPECT_EQ(CharsetRewrite::plan(c.data).branch, it->second.branch);
        const std::optional<QByteArray> out = CharsetRewrite::rewrite(c.data);
        if (!it->second.saved) {
            EXPECT_FALSE(out.has_value());
        } else {
            ASSERT_TRUE(out.has_value());
            // The table leaves out the byte-order mark, so it is put in front here.
            EXPECT_EQ(*out, QByteArray("\xEF\xBB\xBF") + it->second.saved);
        }
    }
    // Without this, an entry whose bytes match no document would never be tested and nobody would
    // notice.
    for (const auto& [data, expectation] : expectations)
        EXPECT_TRUE(seen.count(data)) << "case not in the data: " << data.toStdString();
}

// The Japanese page: UTF-8 bytes labelled EUC-JP are read as the UTF-8 they are.
TEST_F(Html5lib, YahooJapanPageKeepsItsJapanese)
{
    for (const Html5libCase& c : m_cases) {
        // Both conditions are needed to pick the page: the label the data gives it and its text.
        if (c.label != "euc-jp" || !c.data.contains("Yahoo! JAPAN"))
            continue;
        const std::optional<QByteArray> out = CharsetRewrite::rewrite(c.data);
        ASSERT_TRUE(out.has_value());
        const QString text = QString::fromUtf8(out->mid(3));
        // The quote and bracket right behind the new value show that the old label is gone to its
        // last character.
        EXPECT_TRUE(text.contains(QStringLiteral("charset=UTF-8\">")));
        EXPECT_TRUE(text.contains(QStringLiteral("日本最大級のポータルサイト")));
        return;
    }
    // Reached only when no document matched; the loop returns after the first one it has checked.
    FAIL() << "the Yahoo! JAPAN case is missing";
}

} // namespace
