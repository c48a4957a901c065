// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/CommandLine.h"
#include "converter/TForm1.h"
#include "platform/InPlaceWrite.h"
#include "platform/PosixIo.h"
#include "platform/widgets/RealServices.h"
#include "portable/Fonts.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    // Pages that a killed run was writing in place, with their backups in the store, go back to
    // whole before anything reads them.
    platform::recoverStoredInPlaceWrites();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (recodio::CommandLine::wanted(arguments)) {
        // No window and no display: the command line works over a remote shell too.
        QCoreApplication app(argc, argv);
        QTextStream out(stdout);
        QTextStream err(stderr);
        recodio::CommandLine commandLine(out, err, platform::posix_io::errorOutputIsTerminal());
        return commandLine.run(arguments);
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Recodio"));
    portable::registerFontSubstitutions();
    portable::installJapaneseTranslation(app);
    platform::RealServices real;

    recodio::TForm1 form(real.services(), QDir::currentPath());
    form.show();
    return app.exec();
}
