// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/StartRequests.h"

#include "launcher/works/CopyCommand.h"

#include <QDir>

namespace gallerio
{

// Builds the start requests for opening works, and the message for a start that fails. Nothing is
// launched here: each request function only fills a platform::StartRequest with verb, file,
// parameters, directory and show mode, and the caller hands it on. Work paths that go into the
// parameters pass through quoteArgument, which writes them as one quoted argument. A
// platform::StartProblem comes back in through startProblemMessage and leaves as text for the
// pupil.
QString quoteArgument(const QString& path)
{
    QString out = QStringLiteral("\"");
    qsizetype backslashes = 0;
    for (QChar c : path) {
        if (c == u'\\') {
            // Backslashes are held back until the next character shows whether they must be
            // doubled. In C:\a the one before the a is written once.
            ++backslashes;
            continue;
        }
        if (c == u'"') {
            // Doubling keeps the pending backslashes literal and the extra one escapes the quote:
            // one backslash before a quote gives 1 * 2 + 1 = 3.
            out += QString(backslashes * 2 + 1, u'\\');
            out += c;
        } else {
            out += QString(backslashes, u'\\');
            out += c;
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled so that it stays a closing quote.
    out += QString(backslashes * 2, u'\\');
    out += u'"';
    return out;
}

platform::StartRequest mwexOpenRequest(QWidget* owner, const QString& MWEXEXE,
                                       const QString& workPath)
{
    return {owner,     QStringLiteral("OPEN"), MWEXEXE, quoteArgument(workPath),
            QString(), platform::kSwShow};
}

platform::StartRequest mwexNewWorkRequest(QWidget* owner, const QString& MWEXEXE)
{
    return {owner,     QStringLiteral("OPEN"), MWEXEXE, QStringLiteral("\"\""),
            QString(), platform::kSwShow};
}

platform::StartRequest associationRequest(QWidget* owner, const QString& path)
{
    return {owner, QString(), path, QString(), QString(), platform::kSwShowNormal};
}

bool isMwexFilePath(const QString& path)
{
    return path.contains(QStringLiteral(".mwx")) || path.contains(QStringLiteral(".mwa"));
}

platform::StartRequest folderCommandRequest(QWidget* owner, const QString& chosenPath,
                                            const QString& MWEXEXE, bool mwexExists)
{
    // Both tests must hold. A work path without MicroWorlds EX falls through to the request that
    // names the path itself as the file.
    if (isMwexFilePath(chosenPath) && mwexExists) {
        return {owner,     QStringLiteral("OPEN"), u'"' + MWEXEXE + u'"', quoteArgument(chosenPath),
                QString(), platform::kSwShow};
    }
    return {owner,     QStringLiteral("OPEN"), u'"' + chosenPath + u'"', QString(),
            QString(), platform::kSwShow};
}

QString startProblemMessage(platform::StartProblem problem, const QString& file,
                            const QString& MWEXEXE)
{
    const auto lacking = [&](const char* what) {
        // The comparison is exact, so a file still in quotes would be named by its last path
        // section instead.
        const QString program = file == MWEXEXE
                                    ? QStringLiteral("マイクロワールドEX")
                                    : QDir::toNativeSeparators(file).section(QDir::separator(), -1);
        return QStringLiteral("「%1」を うごかす ソフト（%2）が この パソコンに ありません。\n"
                              "なにも ひらきませんでした。")
            .arg(program, QLatin1String(what));
    };
    switch (problem) {
    case platform::StartProblem::None:
        return {};
    case platform::StartProblem::NoProgramForDocument:
        return noProgramMessage(file);
    case platform::StartProblem::NoWine:
        return lacking("wine");
    case platform::StartProblem::NoWine32:
        return lacking("wine32");
    case platform::StartProblem::NoWine64:
        return lacking("wine64");
    }
    return {};
}

} // namespace gallerio
