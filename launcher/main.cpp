#include "launcher/imaging/TForm14.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TForm2.h"
#include "platform/Fonts.h"
#include "platform/widgets/RealServices.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Gallerio"));
    platform::registerFontSubstitutions();
    platform::installJapaneseTranslation(app);
    platform::RealServices real;

    // Form1, Form14 and Form2, in this order; only the main window is shown.
    gallerio::TForm1 Form1(real.services());
    gallerio::TForm14 Form14(real.services(), &Form1);
    gallerio::TForm2 Form2(real.services(), &Form1);
    Form1.setWindows(&Form14, &Form2);
    Form1.show();
    return app.exec();
}
