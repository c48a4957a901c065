// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/RealShell.h"
#include "platform/UniqueFd.h"

#include "platform/ShownWindows.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <QtDebug>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

// The first two bytes of a regular file, without blocking on a pipe under that name.
QByteArray magicOf(const QString& path)
{
    const UniqueFd fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isOpen())
        return {};
    QByteArray out;
    struct stat st {
    };
    char buffer[2];
    // A file shorter than two bytes fails the last test, so it gives an empty array that matches
    // no magic.
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::read(fd.get(), buffer, 2) == 2)
        out = QByteArray(buffer, 2);
    return out;
}

// Relative entries are dropped and the order is kept, as callers search the first folder first:
// "/a/:b:/c" gives "/a" and "/c".
QStringList xdgDirs(const char* variable, const QString& fallback)
{
    QStringList out;
    for (const QString& dir :
         qEnvironmentVariable(variable, fallback).split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            out << QDir::cleanPath(dir);
    return out;
}

// An unset, empty or relative value falls back to the home folder. The fallback is appended as it
// is, so it must begin with a slash.
QString xdgHome(const char* variable, const QString& fallback)
{
    const QString dir = qEnvironmentVariable(variable);
    return QDir::isAbsolutePath(dir) ? QDir::cleanPath(dir) : QDir::homePath() + fallback;
}

// The values of one "key=a;b;" line of a .desktop or mimeapps.list group.
QStringList listOf(const QString& value)
{
    return value.split(u';', Qt::SkipEmptyParts);
}

// Reads the [group] lines of a small INI-like file without QSettings' own escapes.
QHash<QString, QHash<QString, QString>> readGroups(const QString& path)
{
    // Keys before the first header land in a group with an empty name. A key repeated in one group
    // keeps its last value, and a file that cannot be opened gives no groups.
    QHash<QString, QHash<QString, QString>> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QString group;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
        } else if (!line.startsWith(u'#')) {
            // Only the first "=" splits the line, so "Exec=a --x=1" gives the key "Exec" and the
            // value "a --x=1". Position 0 would mean an empty key and is skipped.
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                groups[group].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
    }
    return groups;
}

} // namespace

// Tries one type at a time, first through all the association lists and then through the MimeType
// lines of the desktop entries. Only when both fail does the next type get its turn, so a match
// for the file's own type beats one for a type it derives from.
QString RealShell::programFor(const QString& path)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path);
    if (!mime.isValid())
        return {};
    QStringList types{mime.name()};
    types += mime.aliases();
    types += mime.allAncestors();

    const QString configHome = xdgHome("XDG_CONFIG_HOME", QStringLiteral("/.config"));
    const QString dataHome = xdgHome("XDG_DATA_HOME", QStringLiteral("/.local/share"));
    // The user's folder comes before the system ones; both the lists and the lookup of entries
    // below depend on this order.
    QStringList applicationDirs{dataHome + QStringLiteral("/applications")};
    for (const QString& dir :
         xdgDirs("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        applicationDirs << dir + QStringLiteral("/applications");
    QStringList lists{configHome + QStringLiteral("/mimeapps.list")};
    for (const QString& dir : xdgDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")))
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : applicationDirs)
        lists << dir + QStringLiteral("/mimeapps.list");

    // The first folder holding the entry decides. A user's copy with Hidden=true therefore masks a
    // system copy of the same name, and the search stops there.
    const auto installed = [&](const QString& id) {
        for (const QString& dir : applicationDirs) {
            const QString file = dir + u'/' + id;
            if (QFileInfo(file).isFile()) {
                const auto entry = readGroups(file).value(QStringLiteral("Desktop Entry"));
                return entry.value(QStringLiteral("Hidden")) != QStringLiteral("true");
            }
        }
        return false;
    };

    for (const QString& type : types) {
        // Starts empty for each type: a program removed for one type may still be chosen for
        // another.
        QSet<QString> removed;
        // The lists in order of precedence; a removal holds for the lists after it.
        for (const QString& list : lists) {
            const auto groups = readGroups(list);
            for (const QString& group :
                 {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
                for (const QString& id : listOf(groups.value(group).value(type))) {
                    if (!removed.contains(id) && installed(id))
                        return id;
                }
            }
            // Read after the defaults and additions of the same list, so a removal does not affect
            // the entries of its own list.
            for (const QString& id :
                 listOf(groups.value(QStringLiteral("Removed Associations")).value(type)))
                removed.insert(id);
        }
        for (const QString& dir : applicationDirs) {
            // Sorted by name, so that the choice among several matching entries in one folder does
            // not depend on directory order.
            const QStringList entries =
                QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
            for (const QString& id : entries) {
                if (removed.contains(id))
                    continue;
                const auto entry =
                    readGroups(dir + u'/' + id).value(QStringLiteral("Desktop Entry"));
                if (entry.value(QStringLiteral("Hidden")) != QStringLiteral("true") &&
                    listOf(entry.value(QStringLiteral("MimeType"))).contains(type))
                    return id;
            }
        }
    }
    return {};
}

bool RealShell::hasProgramFor(const QString& path) const
{
    return !programFor(path).isEmpty();
}

// Makes the same tests in the same order as execute, but starts nothing. A change to the tests in
// one must be made in the other, or the answer no longer foretells what execute does.
StartProblem RealShell::check(const StartRequest& request) const
{
    const QString file = unquoteFile(request.file);
    if (file.isEmpty())
        return StartProblem::NoProgramForDocument;
    const QFileInfo info(file);
    const QString path = info.absoluteFilePath();
    // Nothing to say: execute passes over it, as the listing was out of date.
    if (!info.exists())
        return StartProblem::None;
    // Tested before the executable bit, which a Windows program does not need because wine is what
    // gets started.
    const QByteArray magic = magicOf(path);
    if (magic == "MZ")
        return wineProblem(path);
    // The literal is in two pieces because "E" is a hex digit and would otherwise be read as part
    // of the \x7f escape.
    if (info.isFile() && info.isExecutable() &&
        (magic == "\x7f"
                  "E" ||
         magic == "#!"))
        return StartProblem::None;
    return hasProgramFor(path) ? StartProblem::None : StartProblem::NoProgramForDocument;
}

StartProblem RealShell::wineProblem(const QString& program) const
{
    const QString wine = findWine();
    if (wine.isEmpty())
        return StartProblem::NoWine;
    // Only the two names tested below count as a lack; any other answer lets the program start.
    const QString lacking = wineLacking(wineArchitectures(wine), peMachineOf(program));
    if (lacking == QLatin1String("wine32"))
        return StartProblem::NoWine32;
    if (lacking == QLatin1String("wine64"))
        return StartProblem::NoWine64;
    return StartProblem::None;
}

QString RealShell::unquoteFile(const QString& file)
{
    // Not trimmed: a name may end in a blank here.
    if (file.size() >= 2 && file.startsWith(u'"') && file.endsWith(u'"'))
        return file.mid(1, file.size() - 2);
    return file;
}

QStringList RealShell::splitParameters(const QString& parameters)
{
    QStringList args;
    QString current;
    bool inQuotes = false;
    // Tells an empty argument from none: `""` sets it while current stays empty, whereas a row of
    // blanks leaves it false and adds nothing.
    bool haveArg = false;
    const qsizetype n = parameters.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = parameters[i];
        if (c == u'\\') {
            // Counts the whole run of backslashes first, because their meaning depends on whether
            // a quote follows.
            qsizetype run = 0;
            while (i + run < n && parameters[i + run] == u'\\')
                ++run;
            haveArg = true;
            if (i + run < n && parameters[i + run] == u'"') {
                // With three backslashes and a quote, 3 / 2 gives one backslash, and the odd one
                // makes the quote literal. With two, one backslash is added and the quote is left
                // to open or close a quoted piece.
                current += QString(run / 2, u'\\');
                if (run % 2 == 1) {
                    current += u'"';
                    i += run; // the quote is taken
                } else {
                    i += run - 1; // the quote is read next
                }
            } else {
                current += QString(run, u'\\');
                // Stops on the last backslash of the run, as the loop's own step then moves past
                // it.
                i += run - 1;
            }
        } else if (c == u'"') {
            haveArg = true;
            // The quoted piece stays open after a doubled quote: `"a""b c"` is the single argument
            // `a"b c`.
            if (inQuotes && i + 1 < n && parameters[i + 1] == u'"') {
                current += u'"';
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        } else if (!inQuotes && (c == u' ' || c == u'\t')) {
            if (haveArg)
                args << current;
            current.clear();
            haveArg = false;
        } else {
            current += c;
            haveArg = true;
        }
    }
    // Adds the last argument, which no blank ends; this also covers a quote that is never closed.
    if (haveArg)
        args << current;
    return args;
}

// The program runs detached and outlives this one. The arguments go over as a list, so blanks
// inside them need no quoting, and an empty directory means that of the calling process.
qint64 RealShell::startProgram(const QString& program, const QStringList& arguments,
                               const QString& directory)
{
    qint64 process = 0;
    if (!QProcess::startDetached(program, arguments, directory, &process))
        return 0;
    return process;
}

void RealShell::openDocument(const QString& path)
{
    // fromLocalFile keeps characters such as "#" and "?" in the path, where parsing the text as a
    // URL would cut it there.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString RealShell::findWine() const
{
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

WineArchitectures RealShell::wineArchitectures(const QString& wine) const
{
    return wineArchitecturesOf(wine);
}

// Blocks the caller for up to ten seconds. A winepath that cannot be started, hangs, crashes or
// returns an error gives an empty text.
QString RealShell::winepath(const QString& unixPath) const
{
    QProcess process;
    process.start(QStringLiteral("winepath"), {QStringLiteral("-w"), unixPath});
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        // Ends a hung process and collects it before the QProcess object is destroyed.
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

QString RealShell::windowsArgument(const QString& argument) const
{
    if (!argument.startsWith(u'/'))
        return argument;
    QString windows = windowsPathByDrives(winePrefix(), argument);
    // No drive of the prefix holds it (a teacher took Z: away): wine's own answer.
    if (windows.isEmpty())
        windows = winepath(argument);
    // If neither way gives a Windows path, the program gets the argument unchanged.
    return windows.isEmpty() ? argument : windows;
}

StartState RealShell::stateOf(const Started& started) const
{
    // Asked first, so that windows are only looked up for a live process. Process 0 counts as
    // ended, because processRuns refuses it.
    if (!processRuns(started.process))
        return StartState::Ended;
    const std::optional<bool> shown = processShowsWindow(started.process);
    return shown.value_or(false) ? StartState::Shown : StartState::Starting;
}

Started RealShell::execute(const StartRequest& request)
{
    const QString file = unquoteFile(request.file);
    if (file.isEmpty())
        return {};
    const QFileInfo info(file);
    // A relative name is resolved here against this program's current folder, before
    // request.directory becomes the folder of the started one.
    const QString path = info.absoluteFilePath();
    if (!info.exists()) {
        // A work deleted after the listing: nothing to start or open.
        qWarning("No such file to start or open: %s", qPrintable(path));
        return {};
    }
    QStringList arguments = splitParameters(request.parameters);
    const QByteArray magic = magicOf(path);
    if (magic == "MZ") {
        // Asked again here, so execute does not rely on the caller having called check.
        if (const StartProblem problem = wineProblem(path); problem != StartProblem::None) {
            qWarning("A Windows program cannot be started without %s: %s",
                     problem == StartProblem::NoWine     ? "wine"
                     : problem == StartProblem::NoWine32 ? "wine32"
                                                         : "wine64",
                     qPrintable(path));
            return {};
        }
        for (QString& argument : arguments)
            argument = windowsArgument(argument);
        // Wine takes the program's own path in Unix form; only the arguments after it were
        // converted.
        return {startProgram(findWine(), QStringList{path} + arguments, request.directory)};
    }
    // Only a real program is run: on a FAT stick every work carries the executable bit.
    if (info.isFile() && info.isExecutable() &&
        (magic == "\x7f"
                  "E" ||
         magic == "#!")) {
        return {startProgram(path, arguments, request.directory)};
    }
    // Parameters and directory play no part for a document, and the desktop reports no process, so
    // the result holds 0.
    openDocument(path);
    return {};
}

} // namespace platform
