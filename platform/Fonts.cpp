/*
 * Names substitutes for a few Windows font families that are not installed, and loads Qt's own
 * Japanese texts into the application. The two functions do not depend on each other, but the font
 * list can be asked for only once a QGuiApplication exists.
 */
#include "platform/Fonts.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform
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
    const QStringList installed = QFontDatabase::families();
    for (const Pair& p : pairs) {
        const QString name = QString::fromUtf8(p.windowsName);
        // An installed family is left alone; otherwise IPAPGothic follows as second choice.
        if (!installed.contains(name))
            QFont::insertSubstitutions(name, {QString::fromUtf8(p.substitute), "IPAPGothic"});
    }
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

} // namespace platform
