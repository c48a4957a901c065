// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/CharsetRewrite.h"
#include "portable/TextCodec.h"
#include "tests/support/Fixtures.h"

#include <QString>
#include <gtest/gtest.h>

using recodio::CharsetRewrite;
using recodio::RewriteBranch;
using testing_support::iconvEncode;
using testing_support::sjis;

namespace
{

const QByteArray kBom("\xEF\xBB\xBF");

QString head(const char* label)
{
    return QStringLiteral("<html>\n<head>\n<meta http-equiv=\"Content-Type\" "
                          "content=\"text/html; charset=%1\">\n<title>t</title>\n</head>\n<body>")
        .arg(QLatin1String(label));
}

const QString kFoot = QStringLiteral("</body>\n</html>\n");

// A page labelled label whose body is the given bytes.
QByteArray page(const char* label, const QByteArray& body)
{
    return head(label).toLatin1() + body + kFoot.toLatin1();
}

// The one right outcome: the new text after the byte-order mark, with CR LF breaks.
QByteArray converted(const char* label, const QString& body)
{
    QString text = head(label) + body + kFoot;
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return kBom + text.toUtf8();
}

struct ChoiceCase {
    const char* name;
    QByteArray input;
    RewriteBranch branch;
    QByteArray expected; // empty: every byte kept
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class Readings : public ::testing::TestWithParam<ChoiceCase>
{
};

// Every page either keeps every byte or becomes exactly its text in UTF-8.
TEST_P(Readings, ConvertedOnlyWhenOneReadingIsPlausible)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(CharsetRewrite::plan(c.input).branch, c.branch);
    const std::optional<QByteArray> out = CharsetRewrite::rewrite(c.input);
    if (c.expected.isEmpty()) {
        EXPECT_FALSE(out.has_value()) << QString::fromUtf8(out.value_or("")).toStdString();
    } else {
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(QString::fromUtf8(*out).toStdString(),
                  QString::fromUtf8(c.expected).toStdString());
    }
}

const QString kHello = QStringLiteral("こんにちは");

// ° µ ÿ Ā in UTF-8: as code page 932, ﾂｰ ﾂｵ ﾃｿ ﾄ and U+0080.
const QByteArray kLatinUtf8("\xC2\xB0 \xC2\xB5 \xC3\xBF \xC4\x80");

INSTANTIATE_TEST_SUITE_P(
    Faults, Readings,
    ::testing::Values(
        // Half-width katakana that happen to be valid UTF-8 (ΰѽò): the UTF-8 reading never
        // wins; EUC-JP reads the same bytes as kanji, so nothing tells the two others apart.
        ChoiceCase{"HalfWidthKanaUnderShiftJisLabel",
                   page("Shift_JIS", "\xCE\xB0\xD1\xBD\xC3\xB2"),
                   RewriteBranch::Ambiguous,
                   {}},
        ChoiceCase{"HalfWidthKanaTitle",
                   page("Shift_JIS", "\xC3\xB0\xCF\xB0"),
                   RewriteBranch::Ambiguous,
                   {}},
        // With ordinary text around them only code page 932 reads the page.
        ChoiceCase{
            "HalfWidthKanaAmongKana", page("Shift_JIS", sjis(QStringLiteral("ﾎｰﾑｽﾃｲの") + kHello)),
            RewriteBranch::ShiftJis, converted("UTF-8", QStringLiteral("ﾎｰﾑｽﾃｲの") + kHello)},
        ChoiceCase{"Latin1LabelOverShiftJis", page("iso-8859-1", sjis(kHello)),
                   RewriteBranch::Other, converted("UTF-8", kHello)},
        ChoiceCase{"Windows1252LabelOverShiftJis", page("windows-1252", sjis(kHello)),
                   RewriteBranch::Other, converted("UTF-8", kHello)},
        // The Latin meta in a comment is not the page's; the real one is changed.
        ChoiceCase{"LatinMetaInACommentBeforeTheRealOne",
                   "<!-- <meta charset=\"iso-8859-1\"> -->\n" + page("Shift_JIS", sjis(kHello)),
                   RewriteBranch::ShiftJis,
                   kBom + "<!-- <meta charset=\"iso-8859-1\"> -->\r\n" +
                       converted("UTF-8", kHello).mid(3)},
        ChoiceCase{"EucJpLabelOverHalfWidthKana",
                   page("EUC-JP", "\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA"),
                   RewriteBranch::Ambiguous,
                   {}},
        ChoiceCase{"EucJpLabelOverShiftJisKana", page("EUC-JP", sjis(kHello)), RewriteBranch::Other,
                   converted("UTF-8", kHello)},
        ChoiceCase{"Iso2022JpLabelOverShiftJis", page("ISO-2022-JP", sjis(kHello)),
                   RewriteBranch::Other, converted("UTF-8", kHello)},
        // The escapes are ISO-2022-JP's; read as such, not kept as garbage under a new label.
        ChoiceCase{
            "Iso2022JpUnderShiftJisLabel",
            page("Shift_JIS", iconvEncode(QStringLiteral("タートルの") + kHello, "ISO-2022-JP")),
            RewriteBranch::ShiftJis, converted("UTF-8", QStringLiteral("タートルの") + kHello)},
        ChoiceCase{"EucJpUnderItsLabel",
                   page("EUC-JP", iconvEncode(QStringLiteral("タートルが動く") + kHello, "EUC-JP")),
                   RewriteBranch::Other,
                   converted("UTF-8", QStringLiteral("タートルが動く") + kHello)},
        ChoiceCase{"Utf8UnderShiftJisLabel",
                   page("Shift_JIS", (QStringLiteral("タートルが動く") + kHello).toUtf8()),
                   RewriteBranch::ShiftJis,
                   converted("UTF-8", QStringLiteral("タートルが動く") + kHello)},
        // 0x80 is U+0080, as browsers and Windows read it.
        ChoiceCase{"ByteEighty", page("Shift_JIS", "a\x80" + sjis(kHello)), RewriteBranch::ShiftJis,
                   converted("UTF-8", QStringLiteral("a\u0080") + kHello)},
        ChoiceCase{
            "NoReadingAtAll", page("Shift_JIS", "\x82\x20\xFF"), RewriteBranch::Unreadable, {}},
        // UTF-8 letters (° µ ÿ Ā) under a foreign label its decoder refuses: code page 932 reads
        // the same bytes as half-width katakana, and nothing settles which is right.
        ChoiceCase{
            "Utf8LatinUnderEucKrLabel", page("euc-kr", kLatinUtf8), RewriteBranch::Ambiguous, {}},
        ChoiceCase{
            "Utf8LatinUnderBig5Label", page("big5", kLatinUtf8), RewriteBranch::Ambiguous, {}},
        // The same letters in a footer under a Latin label: half-width katakana do not win.
        ChoiceCase{"Utf8LatinUnderLatinLabel",
                   page("iso-8859-1", kLatinUtf8),
                   RewriteBranch::Ambiguous,
                   {}},
        // A page saved as Shift_JIS whose value says UTF-8 is not UTF-8: its one reading is
        // converted, the value already reads UTF-8.
        ChoiceCase{"ShiftJisUnderUtf8Label",
                   page("UTF-8", sjis(QStringLiteral("タートルの") + kHello)), RewriteBranch::Other,
                   converted("UTF-8", QStringLiteral("タートルの") + kHello)},
        ChoiceCase{"HalfWidthKanaUnderUtf8Label",
                   page("UTF-8", "\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA"),
                   RewriteBranch::Ambiguous,
                   {}},
        // The only "charset=" is in a script string; the XML declaration tells the truth.
        ChoiceCase{"ScriptSaysUtf8XmlSaysEucJp",
                   "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<html><head><script>\n"
                   "var t = \"text/html;charset=UTF-8\";\n</script></head><body>" +
                       iconvEncode(QStringLiteral("タートルが動く") + kHello, "EUC-JP") +
                       "</body></html>\n",
                   RewriteBranch::Other,
                   kBom + ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<html><head><script>\r\n"
                           "var t = \"text/html;charset=UTF-8\";\r\n</script></head><body>" +
                           (QStringLiteral("タートルが動く") + kHello).toUtf8() +
                           "</body></html>\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

// ISO-2022-JP with sequences its strict decoder refuses (a half-width katakana set, an
// unassigned row, NEC's row 13): never read as code page 932, whatever the label.
TEST(Readings, RefusedIso2022JpIsKeptUnderEveryLabel)
{
    const QByteArray refused[] = {
        "\x1B$B$3$s$K$A$O\x1B(B \x1B(I1234\x7E\x1B(B",
        "\x1B$(D\x22\x2F\x1B(B",
        "\x1B$B$3$s$K$A$O\x22\x2F\x1B(B",
        "\x1B$B$3$s$K$A$O\x2D\x21\x1B(B",
        "\x1B$@$3$s\x1B(J\x7E\x1B$B\x7F\x7F\x1B(B",
    };
    const char* labels[] = {"Shift_JIS",   "shift_jis",  "EUC-JP",       "ISO-2022-JP",
                            "csiso2022jp", "iso-8859-1", "windows-1252", "x-unknown",
                            "euc-kr",      "big5",       "utf-8"};
    for (const QByteArray& body : refused) {
        for (const char* label : labels) {
            SCOPED_TRACE(body.toHex(' ').toStdString() + " labelled " + label);
            const QByteArray input = page(label, body);
            EXPECT_FALSE(CharsetRewrite::rewrite(input).has_value());
            EXPECT_EQ(CharsetRewrite::plan(input).branch, RewriteBranch::Unreadable);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, Readings,
    ::testing::Values(
        ChoiceCase{"XmlDeclarationChangesWithTheMeta",
                   "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n" +
                       page("Shift_JIS", sjis(kHello)),
                   RewriteBranch::ShiftJis,
                   kBom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" +
                       converted("UTF-8", kHello).mid(3)},
        ChoiceCase{"XmlDeclarationOfAnEucJpPage",
                   "<?xml version='1.0' encoding='EUC-JP'?>\n" +
                       page("EUC-JP", iconvEncode(QStringLiteral("タートルが動く"), "EUC-JP")),
                   RewriteBranch::Other,
                   kBom + "<?xml version='1.0' encoding='UTF-8'?>\r\n" +
                       converted("UTF-8", QStringLiteral("タートルが動く")).mid(3)},
        // Not at the start, so not an XML declaration: only the meta changes.
        ChoiceCase{"XmlTextLaterStays",
                   page("Shift_JIS", "<?xml encoding=\"Shift_JIS\"?>" + sjis(kHello)),
                   RewriteBranch::ShiftJis,
                   converted("UTF-8", QStringLiteral("<?xml encoding=\"Shift_JIS\"?>") + kHello)},
        ChoiceCase{"StyleSheetCharset",
                   sjis(QStringLiteral("@charset \"Shift_JIS\";\nbody { font-family: \"ＭＳ "
                                       "ゴシック\"; }\n")),
                   RewriteBranch::ShiftJis,
                   kBom + QStringLiteral("@charset \"UTF-8\";\r\nbody { font-family: \"ＭＳ "
                                         "ゴシック\"; }\r\n")
                              .toUtf8()}),
    [](const auto& info) { return std::string(info.param.name); });

// Pages written in each encoding, with the right label and with wrong ones: each becomes its
// own text or keeps every byte, never another text.
TEST(Readings, EveryEncodingUnderEveryLabel)
{
    const QString body = QStringLiteral(
        "<h1>ぼくの　さくひん</h1>\n<p>タートルが　まえに　すすみます。先生に見てもらいました。"
        "ＭｉｃｒｏＷｏｒｌｄｓ　ＥＸ</p>\n");
    const char* encodings[] = {"CP932", "EUC-JP", "ISO-2022-JP", "UTF-8"};
    const char* labels[] = {"Shift_JIS",    "shift_jis", "EUC-JP", "ISO-2022-JP", "iso-8859-1",
                            "windows-1252", "x-unknown", "UTF-8",  "utf-8"};
    for (const char* encoding : encodings) {
        for (const char* label : labels) {
            SCOPED_TRACE(std::string(encoding) + " labelled " + label);
            const QByteArray input = page(label, iconvEncode(body, encoding));
            const std::optional<QByteArray> out = CharsetRewrite::rewrite(input);
            // The one page that is what it says keeps its bytes, whatever the label's spelling.
            if (QByteArray(encoding) == "UTF-8" && QByteArray(label).toUpper() == "UTF-8") {
                EXPECT_FALSE(out.has_value());
                continue;
            }
            ASSERT_TRUE(out.has_value()) << int(CharsetRewrite::plan(input).branch);
            EXPECT_EQ(QString::fromUtf8(*out).toStdString(),
                      QString::fromUtf8(converted("UTF-8", body)).toStdString())
                << CharsetRewrite::plan(input).charset.toStdString();
        }
    }
}

} // namespace
