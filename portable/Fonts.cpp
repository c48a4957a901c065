// SPDX-License-Identifier: GPL-3.0-or-later
#include "portable/Fonts.h"

#include <QCoreApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

namespace portable
{

void registerFontSubstitutions()
{
    struct Pair {
        const char* windowsName;
        const char* substitute;
    };
    static const Pair pairs[] = {
        {"ＭＳ Ｐゴシック", "IPAPGothic"},
        {"ＭＳ Ｐ明朝", "IPAPMincho"},
        {"ＭＳ ゴシック", "IPAGothic"},
        {"Tahoma", "DejaVu Sans"},
    };
    // No look at the installed families: asking for them walks the whole font database at
    // start-up, and Qt tries a family itself before its substitutes, so an installed font of
    // that name still wins.
    for (const Pair& p : pairs)
        QFont::insertSubstitutions(QString::fromUtf8(p.windowsName),
                                   {QString::fromUtf8(p.substitute), QStringLiteral("IPAPGothic")});
}

bool installJapaneseTranslation(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace portable
