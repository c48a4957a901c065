// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/TForm14.h"
#include "launcher/imaging/ThumbnailStore.h"
#include "launcher/imaging/TileLoader.h"
#include "launcher/shell/FolderRoles.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TForm2.h"
#include "platform/FileSystemKind.h"
#include "platform/SingleInstance.h"
#include "platform/widgets/RealServices.h"
#include "portable/Fonts.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Qt's plugins are Qt's own: the kinds loaded from here on (styles, image formats,
    // accessibility) are not looked for beside the program too, where a class folder on a file
    // server pays a round trip for each at every start.
    QStringList plugins = QCoreApplication::libraryPaths();
    plugins.removeAll(QCoreApplication::applicationDirPath());
    QCoreApplication::setLibraryPaths(plugins);
    QApplication::setApplicationName(QStringLiteral("Gallerio"));
    // One Gallerio per pupil's desk: a second start (an impatient double-click) brings the
    // first window forward and ends.
    platform::SingleInstance desk(QStringLiteral("gallerio"));
    if (!desk.claim())
        return 0;
    portable::registerFontSubstitutions();
    portable::installJapaneseTranslation(app);
    platform::RealServices real;
    // On a file server the folders of the start are read while the windows are built: each
    // look-up of theirs is a round trip there. On a local disk they take less than the thread.
    gallerio::FolderRoles folders;
    folders.findFolders(real.services().environment);
    if (platform::fileSystemKindOf(folders.KIJUN).network) {
        real.services().files.lookUpAhead([folders, &files = real.services().files] {
            gallerio::FolderRoles::lookUpStart(folders, files);
        });
    }

    // Form1, Form14 and Form2, in this order; only the main window is shown.
    gallerio::TForm1 Form1(real.services());
    gallerio::TForm14 Form14(real.services(), &Form1);
    gallerio::TForm2 Form2(real.services(), &Form1);
    Form1.setWindows(&Form14, &Form2);
    QObject::connect(&desk, &platform::SingleInstance::activationRequested, &Form1,
                     &gallerio::TForm1::comeForward);
    // The picture view's tiles, shared with the desktop's thumbnail cache; large ones where the
    // screen is scaled, so that tiles stay sharp.
    const int edge = Form1.devicePixelRatioF() > 1.0 ? 256 : 128;
    const gallerio::ThumbnailStore thumbnails(gallerio::ThumbnailStore::defaultRoot(), edge);
    gallerio::TileLoader tiles(real.services().files, &thumbnails, edge);
    Form1.setTileSource(&tiles);
    // What the pupil types reaches the disk when typing pauses and however the session ends.
    Form1.autosave().guardSessionEnd();
    Form1.show();
    return app.exec();
}
