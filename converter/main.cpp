#include "converter/TForm1.h"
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
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
    platform::Services services{files,  environment, clock,  sound,  dialogs,  errors,
                                cursor, shell,       copier, screen, clipboard};

    recodio::TForm1 form(services, QDir::currentPath());
    form.show();
    return app.exec();
}
