// SPDX-License-Identifier: GPL-3.0-or-later
// One write of the program (a memo, the language file, a capture, a copy, a library rebuild),
// run in its own process so that a test can kill it at an exact step of the write or at a random
// moment:
//   write-trial <operation> <folder> <step|none|loop> [n] [named]
// step is a WriteStep name: the process kills itself the n-th time it reaches that step. none
// runs the operation n times, with two alternating contents; loop does so until it is killed.
#include "launcher/imaging/RegionSaver.h"
#include "launcher/shell/TForm1.h"
#include "launcher/shell/TextBuffer.h"
#include "launcher/works/MemoFile.h"
#include "platform/widgets/FileCopier.h"
#include "tests/support/Fakes.h"
#include "tests/support/ScriptedCopyUi.h"

#include <QApplication>
#include <QColor>
#include <QImage>

#include <csignal>
#include <cstdio>

namespace
{

using platform::WriteStep;

const char* stepName(WriteStep step)
{
    switch (step) {
    case WriteStep::Opened:
        return "Opened";
    case WriteStep::Chunk:
        return "Chunk";
    case WriteStep::Synced:
        return "Synced";
    case WriteStep::Linked:
        return "Linked";
    case WriteStep::Placed:
        return "Placed";
    }
    return "";
}

class KillingFileSystem : public testing_support::FakeFileSystem
{
public:
    QByteArray killAt;
    int occurrence = 1;
    bool named = false;

protected:
    void writeStep(WriteStep step, const QString&) override
    {
        if (killAt == stepName(step) && --occurrence == 0)
            ::raise(SIGKILL);
    }
    bool unnamedTemporaries() const override { return !named; }
};

QImage picture(int round)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(round % 2 ? QColor(20, 40, 200) : QColor(200, 40, 20));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: write-trial <operation> <folder> <step|loop> [n] [named]\n");
        return 2;
    }
    const QByteArray operation = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const bool loop = qstrcmp(argv[3], "loop") == 0;
    const bool none = qstrcmp(argv[3], "none") == 0;

    testing_support::FakeServices fake;
    KillingFileSystem files;
    files.killAt = loop || none ? QByteArray() : QByteArray(argv[3]);
    files.occurrence = argc > 4 ? atoi(argv[4]) : 1;
    files.named = argc > 5 && qstrcmp(argv[5], "named") == 0;
    platform::Services services{files,        fake.environment, fake.clock,    fake.sound,
                                fake.dialogs, fake.errors,      fake.cursor,   fake.shell,
                                fake.copier,  fake.screen,      fake.clipboard};
    testing_support::ScriptedCopyUi ui(platform::ReplaceAnswer::ReplaceAll);
    platform::FileCopier copier(files, fake.dialogs, ui);

    const int rounds = none && argc > 4 ? atoi(argv[4]) : 1;
    if (loop) {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    for (int round = 1;; ++round) {
        try {
            if (operation == "memo") {
                gallerio::saveMemo(files, folder + "/abc.txt",
                                   round % 2 ? QStringLiteral("あたらしいメモ\nにぎょうめ")
                                             : QStringLiteral("べつのメモ"));
            } else if (operation == "language") {
                gallerio::TextBuffer buffer(files);
                buffer.BLOAD(folder + "/MWEx.ini");
                buffer.BSAVE(folder + "/MWEx.ini", round % 2 ? "Hiragana" : "Kanji");
            } else if (operation == "capture") {
                gallerio::saveRegion(files, folder + "/abc.jpeg", picture(round));
            } else if (operation == "copy") {
                copier.copy({nullptr, folder + (round % 2 ? "/src/*.mwx" : "/src2/*.mwx"),
                             folder + "/dst", 0});
            } else if (operation == "library") {
                // As start-up does: the two files go first, so the old sheet is not a picture.
                files.removeFile(folder + "/index.txt");
                files.removeFile(folder + "/thumb.bmp");
                gallerio::TForm1 form(services);
                form.MakeShape(folder);
            } else {
                return 2;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 3;
        }
        for (const auto& shown : fake.dialogs.shown)
            std::fprintf(stderr, "%s\n", qPrintable(shown.text));
        if (!fake.dialogs.shown.empty())
            return 4;
        if (!loop && round >= rounds)
            return 0;
    }
}
