// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/TForm1.h"
#include "portable/TextCodec.h"
#include "tests/converter/Html5libCases.h"
#include "tests/support/Fakes.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using testing_support::readBytes;
using testing_support::writeBytes;

namespace
{

// The html5lib documents, one page each.
QList<QPair<QString, QByteArray>> html5libPages()
{
    QList<QPair<QString, QByteArray>> pages;
    for (const testing_support::Html5libCase& c : testing_support::readHtml5libCases())
        pages.append({c.pageName, c.data});
    return pages;
}

// The body is added as raw bytes and nothing checks it against the label, so a caller can build a
// page that lies about its encoding.
QByteArray meta(const char* label, const QByteArray& body)
{
    return QByteArray(
               "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=") +
           label + "\"></head><body>" + body + "</body></html>\n";
}

// Pages of the faults the two once decided apart, and the common ones.
QList<QPair<QString, QByteArray>> ownPages()
{
    const QByteArray hello = portable::encodeCp932(QStringLiteral("タートルが　うごきます"));
    // The names matter: the end of the test looks up each of these pages by name among the
    // converted or the kept.
    return {
        {"shiftjis.htm", meta("Shift_JIS", hello)},
        {"xsjis.html", meta("x-sjis", hello)},
        {"sjis-as-utf8.htm", meta("UTF-8", hello)},
        {"utf8.htm", meta("UTF-8", QStringLiteral("もう UTF-8").toUtf8())},
        {"iso2022jp.htm", meta("iso-2022-jp", "\x1B$B$3$s$K$A$O\x1B(B")},
        {"iso2022jp-refused.htm", meta("iso-2022-jp", "\x1B$B$3$s\x22\x2F\x1B(B")},
        {"csiso2022jp-refused.htm", meta("csiso2022jp", "\x1B$B\x2D\x21\x1B(B")},
        {"euckr-utf8.htm", meta("euc-kr", "\xC2\xB0 \xC2\xB5 \xC3\xBF \xC4\x80")},
        {"big5-utf8.htm", meta("big5", "\xC2\xB0 \xC2\xB5 \xC3\xBF \xC4\x80")},
        {"kana.htm", meta("Shift_JIS", "\xC3\xB0\xCF\xB0")},
        {"nodecl.htm", QByteArray("<p>charset なし</p>\n")},
    };
}

// The window's batch and the command line's over copies of one folder: the same pages
// converted, to the same bytes, and the same pages kept.
TEST(SameVerdicts, WindowAndCommandLineOverOneFolder)
{
    QTemporaryDir root;
    // Each side gets its own copy, because converting changes the pages on disk and a second run
    // over them would find them already done.
    const QString windowFolder = root.filePath(QStringLiteral("window"));
    const QString commandFolder = root.filePath(QStringLiteral("command"));
    QList<QPair<QString, QByteArray>> pages = ownPages();
    const QList<QPair<QString, QByteArray>> html5lib = html5libPages();
    // Where CI is set, missing html5lib documents fail the test; elsewhere it goes on with its own
    // pages alone.
    if (html5lib.isEmpty() && qEnvironmentVariableIsSet("CI"))
        FAIL() << "html5lib encoding tests not found in " << HTML5LIB_ENCODING_DIR;
    pages += html5lib;
    // Lies beside the two folders, not in them, and is reached from each only through a link.
    writeBytes(root.filePath(QStringLiteral("outside.htm")),
               meta("Shift_JIS", portable::encodeCp932(QStringLiteral("そと"))));
    for (const QString& folder : {windowFolder, commandFolder}) {
        QDir().mkpath(folder);
        for (const auto& [name, bytes] : pages)
            writeBytes(QDir(folder).filePath(name), bytes);
        // One entry more per folder than pages holds, which the count further down allows for.
        ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside.htm")),
                                QDir(folder).filePath(QStringLiteral("outside.htm"))));
    }
    const QByteArray outsideBefore = readBytes(root.filePath(QStringLiteral("outside.htm")));

    // Declared before the form, so it is destroyed after it; the form is built on these services.
    testing_support::FakeServices fakes;
    auto form = std::make_unique<recodio::TForm1>(fakes.services, windowFolder);
    form->show();
    // The list is read straight after this call, so the batch must be finished when it returns.
    form->SpeedButton1Click();
    QSet<QString> windowConverted;
    for (int i = 0; i < form->ListBox9->count(); ++i) {
        QString line = form->ListBox9->item(i)->text();
        line.remove(QStringLiteral("【その他】"));
        // Cuts by length without looking at the text, so every entry must end in this suffix:
        // "【その他】a.htmをUTF変換" becomes "a.htm".
        line.chop(QStringLiteral("をUTF変換").size());
        windowConverted << line;
    }
    // The lists name converted pages only; a page that could not be handled would show in a
    // dialog.
    for (const auto& shown : fakes.dialogs.shown)
        EXPECT_FALSE(shown.text.contains(QStringLiteral("できません"))) << shown.text.toStdString();

    QProcess process;
    // The folder is passed as a relative name, so the paths printed begin with "command/".
    process.setWorkingDirectory(root.path());
    process.start(QStringLiteral(RECODIO_PROGRAM),
                  {QStringLiteral("--convert"), QStringLiteral("command")});
    // False as well when the program could not be started, not only after two minutes.
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString();
    QSet<QString> commandConverted;
    QSet<QString> commandKept;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        // Takes the field after the first double space, then drops its first folder: "変換
        // command/a.htm" gives "a.htm". The empty piece after the last line break matches neither
        // prefix below.
        const QString name = line.section(QStringLiteral("  "), 1, 1).section(QLatin1Char('/'), 1);
        if (line.startsWith(QStringLiteral("変換  ")))
            commandConverted << name;
        else if (line.startsWith(QStringLiteral("そのまま  ")))
            commandKept << name;
    }

    EXPECT_EQ(windowConverted, commandConverted);
    // Each page must be reported, as converted or as kept; the one added is the link outside.htm.
    // The sets drop duplicates, so the sum relies on page names being distinct.
    EXPECT_EQ(commandConverted.size() + commandKept.size(), pages.size() + 1);
    for (const auto& [name, bytes] : pages) {
        // Equal names are not enough: both sides must also have written the same bytes, and left
        // the same ones in the pages they kept.
        EXPECT_EQ(readBytes(QDir(windowFolder).filePath(name)),
                  readBytes(QDir(commandFolder).filePath(name)))
            << name.toStdString();
    }
    // Neither run may write through the link to a page outside its folder, although that page is
    // an ordinary Shift_JIS one.
    EXPECT_EQ(readBytes(root.filePath(QStringLiteral("outside.htm"))), outsideBefore);
    // The faults' pages, by name.
    for (const char* converted :
         {"shiftjis.htm", "xsjis.html", "sjis-as-utf8.htm", "iso2022jp.htm"})
        EXPECT_TRUE(commandConverted.contains(QLatin1String(converted))) << converted;
    for (const char* kept :
         {"utf8.htm", "iso2022jp-refused.htm", "csiso2022jp-refused.htm", "euckr-utf8.htm",
          "big5-utf8.htm", "kana.htm", "nodecl.htm", "outside.htm"})
        EXPECT_TRUE(commandKept.contains(QLatin1String(kept))) << kept;
}

} // namespace
