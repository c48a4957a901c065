// SPDX-License-Identifier: GPL-3.0-or-later
// One pupil's PC in the two-PC memo race: rounds of loading the shared memo through this PC's
// mount and saving this PC's own text into it at the instant the other PC saves its own.
//
//   memo-race-pc MEMO NAME BARRIERS ROUNDS
//
// Per round r it waits for BARRIERS/r.ready, loads MEMO as the program does, says
// BARRIERS/r.NAME.loaded, waits for BARRIERS/r.go, saves "NAME r" and says BARRIERS/r.NAME.done
// (holding the failure's message, empty when the memo was stored).

#include "launcher/works/MemoFile.h"
#include "launcher/works/MemoState.h"
#include "platform/FileSystem.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <cstdio>
#include <unistd.h>

namespace
{

void waitFor(const QString& path)
{
    while (!QFile::exists(path))
        ::usleep(500);
}

void say(const QString& path, const QByteArray& bytes)
{
    QFile file(path + ".part");
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    file.close();
    QFile::rename(path + ".part", path);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 5) {
        std::fprintf(stderr, "usage: memo-race-pc MEMO NAME BARRIERS ROUNDS\n");
        return 2;
    }
    const QString memo = QFile::decodeName(argv[1]);
    const QString name = QString::fromUtf8(argv[2]);
    const QString barriers = QFile::decodeName(argv[3]);
    const int rounds = QByteArray(argv[4]).toInt();
    platform::FileSystem files;
    for (int r = 1; r <= rounds; ++r) {
        const QString round = barriers + '/' + QString::number(r);
        waitFor(round + ".ready");
        gallerio::MemoState state;
        state.tag = gallerio::WorkMemo;
        state.BKF = memo;
        state.shown.exists = files.fileExists(memo);
        if (state.shown.exists) {
            state.shown.bytes = files.readFile(memo);
            state.BKTEXT = gallerio::decodeMemoDetecting(state.shown.bytes).text;
        }
        say(round + '.' + name + ".loaded", {});
        waitFor(round + ".go");
        const gallerio::MemoSaveResult saved = gallerio::saveIfEdited(
            files, state, memo, QStringLiteral("%1 %2\r\n").arg(name).arg(r));
        say(round + '.' + name + ".done", saved.failure.toUtf8());
    }
    return 0;
}
