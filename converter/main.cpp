#include "converter/TForm1.h"
#include "platform/Fonts.h"
#include "platform/RealServices.h"

#include <QApplication>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Recodio"));
    platform::registerFontSubstitutions();
    platform::installJapaneseTranslation(app);
    platform::RealServices real;

    recodio::TForm1 form(real.services(), QDir::currentPath());
    form.show();
    return app.exec();
}
