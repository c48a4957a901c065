#include "platform/RealShell.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray out;
    struct stat st {
    };
    char buffer[2];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, buffer, 2) == 2)
        out = QByteArray(buffer, 2);
    ::close(fd);
    return out;
}

} // namespace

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
    bool haveArg = false;
    const qsizetype n = parameters.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = parameters[i];
        if (c == u'\\') {
            qsizetype run = 0;
            while (i + run < n && parameters[i + run] == u'\\')
                ++run;
            haveArg = true;
            if (i + run < n && parameters[i + run] == u'"') {
                current += QString(run / 2, u'\\');
                if (run % 2 == 1) {
                    current += u'"';
                    i += run; // the quote is taken
                } else {
                    i += run - 1; // the quote is read next
                }
            } else {
                current += QString(run, u'\\');
                i += run - 1;
            }
        } else if (c == u'"') {
            haveArg = true;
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
    if (haveArg)
        args << current;
    return args;
}

bool RealShell::startProgram(const QString& program, const QStringList& arguments,
                             const QString& directory)
{
    return QProcess::startDetached(program, arguments, directory);
}

void RealShell::openDocument(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

QString RealShell::findWine() const
{
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

void RealShell::execute(const StartRequest& request)
{
    const QString file = unquoteFile(request.file);
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    const QString path = info.absoluteFilePath();
    if (!info.exists()) {
        // A work deleted after the listing: nothing to start or open.
        qWarning("No such file to start or open: %s", qPrintable(path));
        return;
    }
    const QStringList arguments = splitParameters(request.parameters);
    const QByteArray magic = magicOf(path);
    if (magic == "MZ") {
        const QString wine = findWine();
        if (wine.isEmpty()) {
            qWarning("A Windows program cannot be started without wine: %s", qPrintable(path));
            return;
        }
        startProgram(wine, QStringList{path} + arguments, request.directory);
        return;
    }
    // Only a real program is run: on a FAT stick every work carries the executable bit.
    if (info.isFile() && info.isExecutable() &&
        (magic == "\x7f"
                  "E" ||
         magic == "#!")) {
        startProgram(path, arguments, request.directory);
        return;
    }
    openDocument(path);
}

} // namespace platform
