#include "launcher/imaging/TForm14.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TForm2.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/ErrorHandler.h"
#include "platform/FileCopier.h"
#include "platform/FileSystem.h"
#include "platform/Fonts.h"
#include "platform/QtScreen.h"
#include "platform/RealShell.h"
#include "platform/Services.h"
#include "platform/Sound.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Gallerio"));
    platform::registerFontSubstitutions();
    platform::installJapaneseTranslation(app);

    platform::FileSystem files;
    platform::SystemEnvironment environment;
    platform::SystemClock clock;
    platform::QtSound sound;
    platform::QtDialogs dialogs;
    platform::ErrorHandler errors(dialogs);
    platform::QtCursor cursor;
    platform::RealShell shell;
    platform::FileCopier copier(files, dialogs);
    platform::QtScreenGrabber screen;
    platform::QtClipboard clipboard;
    platform::Services services{files, environment, clock,  sound,  dialogs,  errors,
                                cursor, shell,      copier, screen, clipboard};

    // Form1, Form14 and Form2, in this order; only the main window is shown.
    gallerio::TForm1 Form1(services);
    gallerio::TForm14 Form14(services, &Form1);
    gallerio::TForm2 Form2(services, &Form1);
    Form1.setWindows(&Form14, &Form2);
    Form1.show();
    return app.exec();
}
