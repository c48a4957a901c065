// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/StartRequests.h"
#include "platform/RealShell.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace gallerio;
using platform::StartRequest;

namespace
{

// A made-up address with no widget behind it. It may be compared but not dereferenced, so the
// request functions can do no more than pass the owner on.
QWidget* const kOwner = reinterpret_cast<QWidget*>(0x1234);
const QString kExe = QStringLiteral("/p/【みんなのLOGO】/MWEX/mwex.exe");

void expectRequest(const StartRequest& r, const QString& verb, const QString& file,
                   const QString& parameters, int show)
{
    // The checks common to every kind of request: the owner comes through unchanged and the
    // directory stays empty. QString() equals "" in these comparisons, so a null string and an
    // empty one both pass.
    EXPECT_EQ(r.owner, kOwner);
    EXPECT_EQ(r.verb, verb);
    EXPECT_EQ(r.file, file);
    EXPECT_EQ(r.parameters, parameters);
    EXPECT_EQ(r.directory, QString());
    EXPECT_EQ(r.showCommand, show);
}

TEST(StartRequests, MicroWorldsWithAWork)
{
    // The program path goes into the file field bare, and only the work's path is quoted, as the
    // parameter.
    expectRequest(mwexOpenRequest(kOwner, kExe, QStringLiteral("/w/【みんなのLOGO】/abc.mwx")),
                  "OPEN", kExe, QStringLiteral("\"/w/【みんなのLOGO】/abc.mwx\""), 5);
}

TEST(StartRequests, MicroWorldsForANewWorkGetsAnEmptyQuotedArgument)
{
    // The parameter is two quote characters, which split into one empty argument, whereas an empty
    // string would give no argument at all.
    expectRequest(mwexNewWorkRequest(kOwner, kExe), "OPEN", kExe, "\"\"", 5);
}

TEST(StartRequests, OpeningThroughTheAssociation)
{
    // Here the document itself is the file, unquoted, with no verb and no parameters.
    expectRequest(associationRequest(kOwner, "/w/abc.mwx"), QString(), "/w/abc.mwx", QString(), 1);
}

TEST(StartRequests, FolderCommandChoosesByCaseSensitiveSubstring)
{
    struct Case {
        QString chosen;
        bool mwexExists;
        bool toMwex;
    };
    for (const Case& c : {
             // The extension need not be at the end: "/w/x.mwx.d/pic.jpeg" goes to the program
             // because of its folder's name, while "/w/ABC.MWX" does not because of its case. The
             // last case shows that even a matching path is opened by itself when the program does
             // not exist.
             Case{"/w/abc.mwx", true, true},
             Case{"/w/abc.mwa", true, true},
             Case{"/w/ABC.MWX", true, false},
             Case{"/w/x.mwx.d/pic.jpeg", true, true},
             Case{"/w/song.wav", true, false},
             Case{"/w/abc.mwx", false, false},
         }) {
        const StartRequest r = folderCommandRequest(kOwner, c.chosen, kExe, c.mwexExists);
        // Both branches expect quotes around the file field too, unlike mwexOpenRequest, which
        // leaves the program path bare.
        if (c.toMwex)
            expectRequest(r, "OPEN", '"' + kExe + '"', '"' + c.chosen + '"', 5);
        else
            expectRequest(r, "OPEN", '"' + c.chosen + '"', QString(), 5);
    }
    EXPECT_TRUE(isMwexFilePath("/a.mwx/b"));
    EXPECT_FALSE(isMwexFilePath("/a.Mwx"));
}

// Every name a pupil can give a work reaches MicroWorlds EX as exactly one argument.
TEST(StartRequests, QuotedPathsComeBackWholeThroughTheParameterSplit)
{
    // The hard ones hold quotes or backslashes. In "/w/end\" the last backslash stands right
    // before the closing quote and would escape it if it were written just once.
    for (const QString& path : {
             QStringLiteral("/w/a b.mwx"),
             QStringLiteral("/w/-rf.mwx"),
             QStringLiteral("/w/[1].mwx"),
             QStringLiteral("/w/かめ🐢.mwx"),
             QStringLiteral("/w/say \"hi\".mwx"),
             QStringLiteral("/w/back\\slash.mwx"),
             QStringLiteral("/w/end\\"),
             QStringLiteral("/w/q\\\"x.mwx"),
         }) {
        // Quoting and splitting are checked against each other: the split must give a list of
        // exactly one element, equal to the path put in.
        const QString parameters = mwexOpenRequest(kOwner, kExe, path).parameters;
        EXPECT_EQ(platform::RealShell::splitParameters(parameters), QStringList{path})
            << parameters.toStdString();
    }
    // Names Windows allows are simply quoted.
    EXPECT_EQ(quoteArgument("/w/a b [1] -x.mwx"), "\"/w/a b [1] -x.mwx\"");
}

} // namespace
