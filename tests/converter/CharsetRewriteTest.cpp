// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/CharsetRewrite.h"
#include "portable/TextCodec.h"
#include "tests/support/Fixtures.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using recodio::CharsetRewrite;
using recodio::RewriteBranch;
using testing_support::iconvEncode;
using testing_support::sjis;

namespace
{

// The UTF-8 byte order mark. The rewritten files expected below start with these three bytes, and
// some inputs carry them to test how a mark already present is read.
const QByteArray kBom("\xEF\xBB\xBF");

// Builds an input in UTF-16 of either byte order, to be recognised from its bytes while its
// declaration may still name another encoding.
QByteArray utf16(const QString& text, bool bigEndian)
{
    return portable::encodeWithBom(text, bigEndian ? portable::TextEncoding::Utf16BE
                                                   : portable::TextEncoding::Utf16LE);
}

// The saved form the file must get.
QByteArray saved(const QString& text)
{
    // Neither the breaks nor the end of the text are touched here, so the caller must pass text
    // that already has CR LF breaks and the closing one.
    return kBom + text.toUtf8();
}

// One input with the branch it must take and the bytes it must become. An empty expected value can
// stand for "kept" because a saved file holds at least its mark and so is never empty.
struct BranchCase {
    const char* name;
    QByteArray input;
    RewriteBranch branch;
    QByteArray expected; // empty: the file keeps its bytes
};

class Branches : public ::testing::TestWithParam<BranchCase>
{
};

// Asks plan() for the branch and rewrite() for the bytes, separately and on the same input, so a
// right branch with wrong bytes still fails, and the other way round.
TEST_P(Branches, RewriteOrKeep)
{
    const BranchCase& c = GetParam();
    const recodio::RewritePlan plan = CharsetRewrite::plan(c.input);
    EXPECT_EQ(plan.branch, c.branch);
    const std::optional<QByteArray> out = CharsetRewrite::rewrite(c.input);
    if (c.expected.isEmpty()) {
        EXPECT_FALSE(out.has_value());
    } else {
        ASSERT_TRUE(out.has_value());
        // Compared as hex text, so that a failure shows the mark, the CR and LF bytes and the
        // multi-byte characters one by one.
        EXPECT_EQ(out->toHex(' ').toStdString(), c.expected.toHex(' ').toStdString());
    }
}

// The %1 takes the declared encoding. The backslash, the tilde and ① are there because Shift_JIS
// tables differ on them: code page 932 has ① and keeps 0x5C and 0x7E as in ASCII, while stricter
// tables lack the first and may read the others as a yen sign and an overline. There is no break
// after the last line, so the expected results must add one.
const QString kPage = QStringLiteral(
    "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">\n"
    "<title>ぼくのさくひん</title>\n</head>\n<body>タートルが\\動く ~ ①</body>\n</html>");

QString page(const char* value)
{
    return kPage.arg(QLatin1String(value));
}

// Works on its own copy. The text must have LF breaks only: a CR LF already in it would become CR
// CR LF. No break is added at the end.
QString crlf(QString text)
{
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

// The branch depends on the label and the bytes together. The label UTF-8 gives AlreadyUtf8 over
// UTF-8 bytes but Other over Shift_JIS bytes, and the exact spelling Shift_JIS gives ShiftJis even
// when the bytes are UTF-16, while shift_jis and x-sjis give Other. A rewritten declaration reads
// UTF-8 in capitals. The name field becomes part of the test's name, so it must be unique and made
// of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Rewrite, Branches,
    ::testing::Values(
        // Shift_JIS, LF breaks, no break after the last line.
        BranchCase{"ShiftJis", sjis(page("Shift_JIS")), RewriteBranch::ShiftJis,
                   saved(crlf(page("UTF-8")) + "\r\n")},
        BranchCase{
            "DeclaredUtf8KeepsBytes", page("UTF-8").toUtf8(), RewriteBranch::AlreadyUtf8, {}},
        // Its bytes are not UTF-8: the one reading they have is converted, the value stays.
        BranchCase{"ShiftJisBytesDeclaredUtf8", sjis(page("UTF-8")), RewriteBranch::Other,
                   saved(crlf(page("UTF-8")) + "\r\n")},
        // A page that is UTF-8 and says so keeps its bytes, whatever the spelling of the label.
        BranchCase{
            "LowerCaseUtf8KeepsBytes", page("utf-8").toUtf8(), RewriteBranch::AlreadyUtf8, {}},
        BranchCase{
            "Utf8WithoutHyphenKeepsBytes", page("utf8").toUtf8(), RewriteBranch::AlreadyUtf8, {}},
        BranchCase{"UpperUtf8WithoutHyphenKeepsBytes",
                   page("UTF8").toUtf8(),
                   RewriteBranch::AlreadyUtf8,
                   {}},
        BranchCase{"MixedCaseUtf8WithMarkKeepsBytes",
                   kBom + page("Utf-8").toUtf8(),
                   RewriteBranch::AlreadyUtf8,
                   {}},
        BranchCase{"ShiftJisBytesDeclaredLowerCaseUtf8", sjis(page("utf-8")), RewriteBranch::Other,
                   saved(crlf(page("UTF-8")) + "\r\n")},
        BranchCase{"Utf16LabelIsNoUtf8Label", page("UTF-16").toUtf8(), RewriteBranch::Other,
                   saved(crlf(page("UTF-8")) + "\r\n")},
        BranchCase{"DeclaredUtf8WithMarkAndCr",
                   kBom + page("UTF-8").replace('\n', '\r').toUtf8(),
                   RewriteBranch::AlreadyUtf8,
                   {}},
        BranchCase{"LowerCaseShiftJisIsOther", sjis(page("shift_jis")), RewriteBranch::Other,
                   saved(crlf(page("UTF-8")) + "\r\n")},
        BranchCase{"XSjisIsOther", sjis(page("x-sjis")), RewriteBranch::Other,
                   saved(crlf(page("UTF-8")) + "\r\n")},
        BranchCase{"Utf16LeMark", utf16(page("Shift_JIS"), false), RewriteBranch::ShiftJis,
                   saved(crlf(page("UTF-8")) + "\r\n")},
        BranchCase{"Utf16BeMark", utf16(page("Shift_JIS"), true), RewriteBranch::ShiftJis,
                   saved(crlf(page("UTF-8")) + "\r\n")},
        // Only the first declaration changes; lone CR and CR LF both become CR LF.
        BranchCase{"FirstOnly",
                   sjis(QStringLiteral("a charset=Shift_JIS\"\rb charset=Shift_JIS\"\r\n")),
                   RewriteBranch::ShiftJis,
                   saved(QStringLiteral("a charset=UTF-8\"\r\nb charset=Shift_JIS\"\r\n"))},
        BranchCase{"NoDeclaration",
                   sjis(QStringLiteral("<p>charset なし</p>")),
                   RewriteBranch::NoDeclaration,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

// One way of writing the declaration, with the whole text before and after. The literals are read
// up to their first NUL, so an input here cannot hold one.
struct FormCase {
    const char* name;
    const char* input;    // ASCII, so the same in every encoding
    const char* expected; // nullptr: the file keeps its bytes
};

class Forms : public ::testing::TestWithParam<FormCase>
{
};

// Besides the value, the breaks change too: each input ends in LF or in nothing, and each
// rewritten text ends in CR LF.
TEST_P(Forms, OnlyTheValueChanges)
{
    const FormCase& c = GetParam();
    const std::optional<QByteArray> out = CharsetRewrite::rewrite(QByteArray(c.input));
    // The kept cases must leave here, since the comparison further down needs an expected string.
    if (!c.expected) {
        EXPECT_FALSE(out.has_value());
        return;
    }
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(QString::fromUtf8(*out), QString::fromUtf8(kBom + c.expected));
}

// The rewritten cases show where a value ends: at its matching quote, or without quotes at a
// blank, a slash, a semicolon or a greater-than sign. An empty quoted value still counts and is
// filled in. The kept ones have no usable value: the key is in capitals, the end is missing, or
// what lies between the quotes is no encoding name. In the script line the quotes after the equals
// sign enclose only " + cs + ", which must not be overwritten.
INSTANTIATE_TEST_SUITE_P(
    Declarations, Forms,
    ::testing::Values(
        FormCase{"ContentAttribute",
                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">\n",
                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n"},
        FormCase{"QuotedCharsetAttribute", "<meta charset=\"Shift_JIS\">\n",
                 "<meta charset=\"UTF-8\">\r\n"},
        FormCase{"SingleQuotes", "<meta charset='Shift_JIS'>\n", "<meta charset='UTF-8'>\r\n"},
        FormCase{"UnquotedBeforeGreater", "<meta charset=Shift_JIS>\n", "<meta charset=UTF-8>\r\n"},
        FormCase{"UnquotedBeforeBlank", "<meta charset=Shift_JIS />\n",
                 "<meta charset=UTF-8 />\r\n"},
        FormCase{"UnquotedBeforeSlash", "<meta charset=Shift_JIS/>\n", "<meta charset=UTF-8/>\r\n"},
        FormCase{"UnquotedBeforeSemicolon", "<meta content=text/html;charset=Shift_JIS;x>\n",
                 "<meta content=text/html;charset=UTF-8;x>\r\n"},
        // A quote further on does not pull the markup between into the value.
        FormCase{"UnquotedWithQuoteLater", "<meta charset=Shift_JIS>\n<p title=\"x\">\n",
                 "<meta charset=UTF-8>\r\n<p title=\"x\">\r\n"},
        FormCase{"QuotedWithBreaksInside", "<meta charset=\"\nShift_JIS\n\">\n",
                 "<meta charset=\"UTF-8\">\r\n"},
        FormCase{"EmptyQuotedValue", "<meta charset=\"\">\n", "<meta charset=\"UTF-8\">\r\n"},
        FormCase{"NoCharset", "<meta http-equiv=\"Content-Type\" content=\"text/html\">\n",
                 nullptr},
        FormCase{"UpperCaseKey", "<meta CHARSET=\"Shift_JIS\">\n", nullptr},
        FormCase{"QuotedNoEnd", "<meta charset=\"Shift_JIS>\n", nullptr},
        FormCase{"UnquotedNoEnd", "<meta charset=Shift_JIS", nullptr},
        FormCase{"ValueHoldsMarkup", "<meta charset=\"Shift_JIS>\n<p>\"</p>\n", nullptr},
        FormCase{"ValueIsAnIconvOption", "<meta charset=\"CP932//IGNORE\">\n", nullptr},
        FormCase{"ScriptTextIsNoDeclaration", "<script>s = \"charset=\" + cs + \";\";</script>\n",
                 nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Adds the name of the encoding that plan() must report, which can differ from the label in the
// page.
struct EncodingCase {
    const char* name;
    QByteArray input;
    RewriteBranch branch;
    QByteArray charset;
    QString text; // the text the saved file must hold (before its breaks are made CR LF)
};

class Encodings : public ::testing::TestWithParam<EncodingCase>
{
};

// Checking the charset as well as the bytes matters because pages of plain ASCII come out the same
// from several encodings, so the bytes alone would not show a wrong choice.
TEST_P(Encodings, SameTextInUtf8)
{
    const EncodingCase& c = GetParam();
    const recodio::RewritePlan plan = CharsetRewrite::plan(c.input);
    EXPECT_EQ(plan.branch, c.branch);
    EXPECT_EQ(plan.charset, c.charset);
    const std::optional<QByteArray> out = CharsetRewrite::rewrite(c.input);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, saved(c.text));
}

// Leaves out the backslash, the tilde and ① of kPage, as ISO-2022-JP has no ①. It ends in LF, so
// crlf() alone gives the full expected text and no break has to be added.
const QString kPlain = QStringLiteral(
    "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">\n"
    "<title>ぼくのさくひん</title>\n</head>\n<body>タートルが動く</body>\n</html>\n");

QString plain(const char* value)
{
    return kPlain.arg(QLatin1String(value));
}

// The charset column shows when the bytes overrule the label: UTF-8 bytes labelled Shift_JIS keep
// the branch ShiftJis but are read as UTF-8. In the Latin-1 case the bytes 0x93 and 0x94 are curly
// quotes in windows-1252 and control characters in ISO-8859-1, so the expected text tells the two
// readings apart.
INSTANTIATE_TEST_SUITE_P(
    Declared, Encodings,
    ::testing::Values(
        EncodingCase{"EucJp", iconvEncode(plain("EUC-JP"), "EUC-JP"), RewriteBranch::Other,
                     "euc-jp", crlf(plain("UTF-8"))},
        EncodingCase{"Iso2022Jp", iconvEncode(plain("ISO-2022-JP"), "ISO-2022-JP"),
                     RewriteBranch::Other, "iso-2022-jp", crlf(plain("UTF-8"))},
        EncodingCase{
            "Windows1252",
            iconvEncode(QStringLiteral("<meta charset=windows-1252>caf\u00e9 \u201cq\u201d\n"),
                        "CP1252"),
            RewriteBranch::Other, "windows-1252",
            QStringLiteral("<meta charset=UTF-8>caf\u00e9 \u201cq\u201d\r\n")},
        // Pages labelled ISO-8859-1 are read as browsers read them, as windows-1252.
        EncodingCase{"Latin1LabelReadAs1252",
                     QByteArray("<meta charset=\"ISO-8859-1\">\x93q\x94\n"), RewriteBranch::Other,
                     "CP1252", QStringLiteral("<meta charset=\"UTF-8\">\u201cq\u201d\r\n")},
        EncodingCase{"Utf16LabelWithoutMark", QByteArray("<meta charset=\"UTF-16\">\n"),
                     RewriteBranch::Other, "UTF-8", QStringLiteral("<meta charset=\"UTF-8\">\r\n")},
        EncodingCase{"UnknownNameIsCodePage932", sjis(plain("bogus")), RewriteBranch::Other,
                     "CP932", crlf(plain("UTF-8"))},
        // A page saved as UTF-8 but still labelled Shift_JIS: read as what it is.
        EncodingCase{"MislabelledUtf8", plain("Shift_JIS").toUtf8(), RewriteBranch::ShiftJis,
                     "UTF-8", crlf(plain("UTF-8"))},
        EncodingCase{"MislabelledUtf8EucJp", plain("euc-jp").toUtf8(), RewriteBranch::Other,
                     "UTF-8", crlf(plain("UTF-8"))},
        // A UTF-8 mark after the first one is text and stays.
        EncodingCase{"SecondMarkKept", kBom + kBom + QByteArray("charset=x\"\n"),
                     RewriteBranch::Other, "UTF-8", QStringLiteral("\uFEFFcharset=UTF-8\"\r\n")}),
    [](const auto& info) { return std::string(info.param.name); });

// No expected branch is stored, as each of these inputs must end in Unreadable.
struct KeptCase {
    const char* name;
    QByteArray input;
};

class Kept : public ::testing::TestWithParam<KeptCase>
{
};

// Bytes that do not decode in the encoding chosen are never replaced: the file keeps them all.
TEST_P(Kept, UnreadableKeepsEveryByte)
{
    const KeptCase& c = GetParam();
    EXPECT_EQ(CharsetRewrite::plan(c.input).branch, RewriteBranch::Unreadable);
    EXPECT_FALSE(CharsetRewrite::rewrite(c.input).has_value());
}

// Each input breaks one rule. 0x20 and the end of the file cannot complete the pair that 0x82
// opens, and "(" cannot follow 0xC3 in UTF-8. The UTF-16 case has 21 bytes after its mark, so the
// last unit is half there. A high surrogate is followed by "a" instead of a low one. The lengths
// 21 and 34 are given because the constructor would otherwise stop at the first NUL; recount them
// when a literal changes.
INSTANTIATE_TEST_SUITE_P(
    NoLoss, Kept,
    ::testing::Values(
        KeptCase{"BadTrailByte", QByteArray("<meta charset=\"Shift_JIS\">\x82\x20!\n")},
        KeptCase{"CutPairAtEnd", QByteArray("<meta charset=\"Shift_JIS\">\x82")},
        KeptCase{"BadUtf8AfterMark", kBom + QByteArray("charset=Shift_JIS\">\xC3(\n")},
        KeptCase{"OddUtf16",
                 QByteArray("\xFF\xFE", 2) + QByteArray("c\0h\0a\0r\0s\0e\0t\0=\0x\0\"\0!", 21)},
        KeptCase{"LoneSurrogate",
                 utf16(QStringLiteral("charset=x\"") + QChar(0xD800) + QStringLiteral("a"), false)},
        KeptCase{"Nul", QByteArray("<meta charset=\"Shift_JIS\">\n\0after\n", 34)}),
    [](const auto& info) { return std::string(info.param.name); });

// LF, lone CR and CR LF each become one CR LF, and a last line without a break gets one. Empty
// text has no last line, so only the mark is written.
TEST(EncodeUtf8Document, BreaksAndCharacters)
{
    EXPECT_EQ(CharsetRewrite::encodeUtf8Document(u""), kBom);
    EXPECT_EQ(CharsetRewrite::encodeUtf8Document(u"a\r"), kBom + "a\r\n");
    EXPECT_EQ(CharsetRewrite::encodeUtf8Document(u"a\n\nb"), kBom + "a\r\n\r\nb\r\n");
    // CR LF counts as one break and the CR after it as another: two breaks result, not three, and
    // none is added at the end.
    EXPECT_EQ(CharsetRewrite::encodeUtf8Document(u"\r\n\r"), kBom + "\r\n\r\n");
    // Characters of two, three and four bytes in UTF-8; the last is a surrogate pair in the
    // QString and must come out as one character.
    const QString wide = QStringLiteral("é漢\U0001F600");
    EXPECT_EQ(CharsetRewrite::encodeUtf8Document(wide), kBom + wide.toUtf8() + "\r\n");
}

} // namespace

namespace
{

// The one-pass path for code page 932 and the careful path must agree on every input: same
// branch, and the same bytes as the new text saved.
TEST(Convert, SameAsPlanAndEncode)
{
    // A fixed seed gives the same inputs on every run, so a failure can be repeated.
    QRandomGenerator random(1252);
    // CR and LF also come as pieces of their own, so that a CR LF can form across two pieces. Two
    // declarations with different spellings and quotes let an input hold several, of which the
    // first decides.
    const QStringList pieces = {QStringLiteral("かな"),
                                QStringLiteral("漢字"),
                                QStringLiteral("ｶﾅ"),
                                QStringLiteral("<p>"),
                                QStringLiteral("\r\n"),
                                QStringLiteral("\n"),
                                QStringLiteral("\r"),
                                QStringLiteral("charset=Shift_JIS\""),
                                QStringLiteral("charset='x-sjis'"),
                                QStringLiteral("\\~")};
    // 0x82 takes the "c" after it as its second byte, so a search of the raw bytes finds
    // "charset=" where the decoded text has none. The literal is split because "\x82c" would be
    // read as one longer escape. 0x7F is never a second byte, so the last entry cannot be decoded
    // as a pair.
    const QList<QByteArray> raw = {QByteArray("\x82", 1), QByteArray("\0", 1),
                                   QByteArray("\x82"
                                              "charset=",
                                              9),
                                   QByteArray("\xA0", 1), QByteArray("\x81\x7F", 2)};
    for (int round = 0; round < 5000; ++round) {
        QByteArray bytes;
        // The upper bound is exclusive: 1 to 11 pieces.
        const int count = int(random.bounded(1, 12));
        for (int i = 0; i < count; ++i) {
            // One piece in eight is raw. An input of six pieces has none with a chance of (7/8)^6,
            // about 0.45, so both readable and damaged inputs come up often.
            if (random.bounded(8) == 0)
                bytes += raw[int(random.bounded(raw.size()))];
            else
                bytes += sjis(pieces[int(random.bounded(pieces.size()))]);
        }
        // Prints the input with a failure; the ASSERT checks below then stop the test at that
        // round.
        SCOPED_TRACE(bytes.toHex(' ').toStdString());
        const recodio::RewritePlan planned = CharsetRewrite::plan(bytes);
        const recodio::RewritePlan converted = CharsetRewrite::convert(bytes);
        ASSERT_EQ(converted.branch, planned.branch);
        // A plan that rewrites nothing has no new bytes to compare, so there the branch alone must
        // agree. Otherwise plan() gives text still to be encoded, while convert() gives the
        // finished bytes of the file.
        if (planned.rewrites()) {
            ASSERT_EQ(converted.saved, CharsetRewrite::encodeUtf8Document(planned.text));
        }
    }
}

} // namespace
