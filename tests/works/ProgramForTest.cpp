// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RealShell.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::RealShell;
using testing_support::writeBytes;

namespace
{

struct Case {
    const char* name;
    const char* file;                                      // the chosen file, in the works folder
    std::vector<std::pair<const char*, QByteArray>> files; // relative path -> content
    const char* program;                                   // expected desktop entry, "" for none
};

// Builds a minimal desktop entry. An empty mimeTypes makes a program that is installed but claims
// no file type, so it can be chosen solely by an explicit default.
QByteArray desktopEntry(const char* mimeTypes, bool hidden = false)
{
    return QByteArray("[Desktop Entry]\nType=Application\nName=X\nExec=x %f\nMimeType=") +
           mimeTypes + "\n" + (hidden ? "Hidden=true\n" : "");
}

class ProgramFor : public ::testing::TestWithParam<Case>
{
protected:
    QTemporaryDir tmp;
    // Points the four XDG variables into the temporary folder, so the associations and programs of
    // the machine running the test cannot decide a case. The old values are saved first and put
    // back by TearDown.
    void SetUp() override
    {
        for (const char* v :
             {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            m_saved.push_back({v, qgetenv(v)});
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(tmp.path() + "/config"));
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(tmp.path() + "/etc"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.path() + "/data"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(tmp.path() + "/share"));
        // The system's file types, without the system's programs.
        QDir().mkpath(tmp.path() + "/share");
        // The type of a file is looked up in the shared MIME database, so without it the cases
        // would fail for reasons of their own. Skipping here leaves out the test body, but
        // TearDown still runs and restores the variables.
        if (!QFile::link("/usr/share/mime", tmp.path() + "/share/mime") ||
            !QFileInfo("/usr/share/mime/packages").isDir())
            GTEST_SKIP() << "no shared MIME database";
    }
    void TearDown() override
    {
        for (const auto& [name, value] : m_saved)
            qputenv(name, value);
    }

private:
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

TEST_P(ProgramFor, FollowsTheDesktopsAssociations)
{
    const Case& c = GetParam();
    for (const auto& [path, content] : c.files)
        writeBytes(tmp.path() + '/' + path, content);
    const QString chosen = tmp.path() + "/works/" + c.file;
    // The content is not a picture, so the type has to come from the file's name.
    writeBytes(chosen, "some bytes");
    EXPECT_EQ(RealShell::programFor(chosen), QString::fromUtf8(c.program));

    RealShell shell;
    platform::StartRequest request;
    // The request carries the path in quotes, while programFor takes it bare; both forms must lead
    // to the same answer.
    request.file = '"' + chosen + '"';
    // check and programFor have to agree: there is no problem exactly when the case names a
    // program. The first character of an empty name is the terminating zero, so "" means that a
    // problem is expected.
    EXPECT_EQ(shell.check(request) == platform::StartProblem::None, *c.program != 0);
}

// Shared by the picture cases, so that what differs between them is the list of associations and
// not the viewer.
const QByteArray kPng = desktopEntry("image/png;");

// A user's default beats a program that merely claims the type: mine.desktop wins over
// viewer.desktop though it lists no type itself. A default naming a missing entry falls back to
// the installed viewer, while a removed association or a hidden entry leaves nothing. Each case's
// name becomes part of the test's name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ProgramFor,
    ::testing::Values(
        Case{"NothingInstalled", "a.png", {}, ""},
        Case{"AnInstalledViewer",
             "a.png",
             {{"share/applications/viewer.desktop", kPng}},
             "viewer.desktop"},
        Case{"OnlyForAnotherType",
             "a.png",
             {{"share/applications/viewer.desktop", desktopEntry("image/jpeg;")}},
             ""},
        Case{"TheUsersDefaultWins",
             "a.png",
             {{"share/applications/viewer.desktop", kPng},
              {"data/applications/mine.desktop", desktopEntry("")},
              {"config/mimeapps.list", "[Default Applications]\nimage/png=mine.desktop;\n"}},
             "mine.desktop"},
        Case{"ADefaultThatIsNotInstalledIsPassedOver",
             "a.png",
             {{"share/applications/viewer.desktop", kPng},
              {"config/mimeapps.list", "[Default Applications]\nimage/png=gone.desktop\n"}},
             "viewer.desktop"},
        Case{"ARemovedAssociation",
             "a.png",
             {{"share/applications/viewer.desktop", kPng},
              {"config/mimeapps.list", "[Removed Associations]\nimage/png=viewer.desktop;\n"}},
             ""},
        Case{"AHiddenEntry",
             "a.png",
             {{"share/applications/viewer.desktop", desktopEntry("image/png;", true)}},
             ""},
        Case{"ATextEditorOpensAMemo",
             "a.txt",
             {{"share/applications/editor.desktop", desktopEntry("text/plain;")}},
             "editor.desktop"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
