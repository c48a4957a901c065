#include "platform/RealShell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace platform {

namespace {

QString unquote(QString text)
{
    text = text.trimmed();
    if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"'))
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace

QStringList RealShell::splitParameters(const QString& parameters)
{
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool haveArg = false;
    for (QChar c : parameters) {
        if (c == '"') {
            inQuotes = !inQuotes;
            haveArg = true;
        } else if (!inQuotes && (c == ' ' || c == '\t')) {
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

void RealShell::execute(const StartRequest& request)
{
    const QString file = unquote(request.file);
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    if (info.isFile() && info.isExecutable()) {
        QProcess::startDetached(info.absoluteFilePath(), splitParameters(request.parameters),
                                request.directory);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

} // namespace platform
