// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PathNames.h"

#include <gtest/gtest.h>

// Checks how a path is given another extension. Only the text from the last dot of the final path
// component is replaced, so a dot in a folder such as /w.old is left alone and abc there gains
// .txt. A name ending in a dot counts as having an empty extension, so abc. becomes abc.txt and
// not abc..txt.
TEST(ReplaceExtension, TakesTheLastDotOfTheFileNameOnly)
{
    struct Case {
        const char* path;
        const char* expected;
    };
    for (const Case& c : {
             Case{"/w/abc.mwx", "/w/abc.txt"},
             Case{"/w/a.b.mwx", "/w/a.b.txt"},
             Case{"/w/abc", "/w/abc.txt"},
             Case{"/w.old/abc", "/w.old/abc.txt"},
             Case{"/w.old/abc.mwx", "/w.old/abc.txt"},
             Case{"/w/abc.", "/w/abc.txt"},
             Case{"abc.mwx", "abc.txt"},
             Case{"/2020_03_17.txt", "/2020_03_17.txt"},
         })
        EXPECT_EQ(platform::replaceExtension(QString::fromUtf8(c.path), ".txt"),
                  QString::fromUtf8(c.expected))
            << c.path;
    // Names outside ASCII, brackets included, must come through unchanged.
    EXPECT_EQ(platform::replaceExtension(QStringLiteral("/【みんなのLOGO】/かめ.mwx"), ".jpeg"),
              QStringLiteral("/【みんなのLOGO】/かめ.jpeg"));
}

TEST(ReplaceExtension, OtherExtensionsAndNames)
{
    EXPECT_EQ(platform::replaceExtension("/w/sea.mwx", ".jpeg"), "/w/sea.jpeg");
    EXPECT_EQ(platform::replaceExtension("/w/a.b.mwx", ".bmp"), "/w/a.b.bmp");
    EXPECT_EQ(platform::replaceExtension("/w.x/sea", ".JPG"), "/w.x/sea.JPG");
    EXPECT_EQ(platform::replaceExtension(QStringLiteral("/w/2020年03月17日.txt"), ".jpg"),
              QStringLiteral("/w/2020年03月17日.jpg"));
}
