// SPDX-License-Identifier: GPL-3.0-or-later
#include "portable/CharsetDetector.h"
#include "tests/support/Fixtures.h"

#include <QString>
#include <gtest/gtest.h>

using portable::CharsetDetector;
using testing_support::iconvEncode;

namespace
{

// Hiragana, katakana, kanji and full-width punctuation that all the charsets tested below can
// write, so one text serves every case.
const QString kJapanese =
    QStringLiteral("きょうは　タートルで　えを　かきました。まえに　すすんで、みぎに　まがります。"
                   "先生が作品を見てくれました。来週は音楽を入れてみたいと思います。");

struct DetectCase {
    const char* name;
    const char* charset; // what the fixture is written in
    // The detector's own name for the charset, which can differ from iconv's: text written as
    // CP932 is reported as SHIFT_JIS.
    QByteArray expected;
};

class Detects : public ::testing::TestWithParam<DetectCase>
{
};

TEST_P(Detects, NamesTheEncodingOfJapaneseText)
{
    const DetectCase& c = GetParam();
    const CharsetDetector::Verdict verdict =
        CharsetDetector::detect(iconvEncode(kJapanese, c.charset));
    EXPECT_EQ(verdict.name.toStdString(), c.expected.toStdString());
    EXPECT_GT(verdict.confidence, 0.0f);
    EXPECT_LE(verdict.confidence, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(CharsetDetector, Detects,
                         ::testing::Values(DetectCase{"ShiftJis", "CP932", "SHIFT_JIS"},
                                           DetectCase{"EucJp", "EUC-JP", "EUC-JP"},
                                           DetectCase{"Iso2022Jp", "ISO-2022-JP", "ISO-2022-JP"},
                                           DetectCase{"Utf8", "UTF-8", "UTF-8"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CharsetDetector, EmptyInputHasNoVerdict)
{
    const CharsetDetector::Verdict verdict = CharsetDetector::detect({});
    EXPECT_FALSE(verdict.isKnown());
    EXPECT_EQ(verdict.confidence, 0.0f);
}

TEST(CharsetDetector, PiecesGiveTheWholeVerdictAndFinishStartsAfresh)
{
    const QByteArray sjis = iconvEncode(kJapanese, "CP932");
    CharsetDetector detector;
    // Cut inside a double-byte character on purpose.
    detector.feed(QByteArrayView(sjis).first(7));
    // The first seven bytes are き, ょ, う and the lead byte of は. This piece starts with the trail
    // byte, so the detector has to carry its state from one feed to the next.
    detector.feed(QByteArrayView(sjis).sliced(7));
    EXPECT_EQ(detector.finish().name, QByteArray("SHIFT_JIS"));

    // The same object is fed again without a reset: any SHIFT_JIS state that finish() left behind
    // could spoil this second verdict.
    detector.feed(iconvEncode(kJapanese, "EUC-JP"));
    EXPECT_EQ(detector.finish().name, QByteArray("EUC-JP"));
}

} // namespace
