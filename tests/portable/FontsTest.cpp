// SPDX-License-Identifier: GPL-3.0-or-later
#include "portable/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <gtest/gtest.h>

// The forms' Windows font names reach the IPA fonts, which share their metrics; where the IPA
// fonts are installed, a widget asking for the Windows name gets them.
TEST(FontSubstitutions, WindowsNamesReachTheIpaFonts)
{
    portable::registerFontSubstitutions();
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic")},
        {QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho")},
        {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")},
    };
    for (const auto& [windows, ipa] : cases) {
        SCOPED_TRACE(windows.toStdString());
        // Qt keeps substitutes in lower case.
        EXPECT_EQ(QFont::substitutes(windows).value(0), ipa.toLower());
        if (!QFontDatabase::hasFamily(ipa))
            continue;
        QFont font(windows);
        font.setPixelSize(13);
        // fontconfig may name the family in the locale's language ("IPA P明朝").
        QFont direct(ipa);
        direct.setPixelSize(13);
        EXPECT_EQ(QFontInfo(font).family(), QFontInfo(direct).family());
    }
}
