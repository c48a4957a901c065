// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for MicroWorlds EX, for the demo classroom and end-to-end tests. Installed as
// mwex.exe; takes the work's path as its one argument, or the empty argument for a new work.
//
// For tests:
//   MWEX_STANDIN_LOG=<file>          writes {arguments, kanji, saved} to <file> as JSON
//   MWEX_STANDIN_QUIT_AFTER_MS=<ms>  quits by itself after that time
//   MWEX_STANDIN_AUTOSAVE=1          saves a new work at once (as the save button does)
#include "standin/StandinWindow.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTimer>

int main(int argc, char** argv)
{
    // Qt sees none of them: it would take a work whose path begins with "-" for its own option.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);

    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    const QString work = arguments.value(0);
    const bool kanji = standin::StandinWindow::kanjiMenus(app.applicationDirPath());
    standin::StandinWindow window(work, kanji);
    window.show();
    QString saved;
    if (work.isEmpty() && qEnvironmentVariableIntValue("MWEX_STANDIN_AUTOSAVE") == 1)
        saved = window.saveNewWork();

    // Written last, so that a test that sees the log sees the saved work too.
    const QByteArray log = qgetenv("MWEX_STANDIN_LOG");
    if (!log.isEmpty()) {
        QJsonObject record;
        record.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
        record.insert(QStringLiteral("kanji"), kanji);
        record.insert(QStringLiteral("saved"), saved);
        QSaveFile file(QFile::decodeName(log));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(record).toJson());
            file.commit();
        }
    }

    bool ok = false;
    const int quitAfter = qEnvironmentVariableIntValue("MWEX_STANDIN_QUIT_AFTER_MS", &ok);
    if (ok && quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, &QApplication::quit);
    return app.exec();
}
