// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <vector>

namespace testing_support
{

struct Html5libCase {
    QString source;   // file and number, for messages
    QString pageName; // a page name of its own, for a folder of them all
    QByteArray data;
    QByteArray label; // what a browser's pre-scan finds; windows-1252 is "nothing found"
};

// html5lib's encoding tests: "#data", the document's bytes, "#encoding", the label; cases
// separated by a blank line.
inline std::vector<Html5libCase> readHtml5libCases()
{
    std::vector<Html5libCase> cases;
    const QDir dir(QStringLiteral(HTML5LIB_ENCODING_DIR));
    for (const QString& name : dir.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray all = file.readAll();
        qsizetype at = 0;
        int number = 0;
        while ((at = all.indexOf("#data\n", at)) >= 0) {
            const qsizetype start = at + 6;
            const qsizetype end = all.indexOf("\n#encoding\n", start);
            if (end < 0)
                break;
            const qsizetype labelStart = end + 11;
            const qsizetype labelEnd = all.indexOf('\n', labelStart);
            ++number;
            cases.push_back(
                {QStringLiteral("%1 #%2").arg(name).arg(number),
                 QStringLiteral("h5-%1-%2.htm").arg(QFileInfo(name).baseName()).arg(number),
                 all.mid(start, end - start),
                 all.mid(labelStart, (labelEnd < 0 ? all.size() : labelEnd) - labelStart)});
            at = labelStart;
        }
    }
    return cases;
}

} // namespace testing_support
