// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{

namespace
{

constexpr int kWaitForFirstMs = 5000;
const QByteArray kRaise("raise\n");

// The display as a name part: letters, digits, dots and dashes, the rest made "_".
QString deskName()
{
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qgetenv("DISPLAY");
    QString out = QGuiApplication::platformName() + u'-';
    for (const char c : display)
        out += (QChar::isLetterOrNumber(c) || c == '.' || c == '-') ? QChar(c) : QChar(u'_');
    return out;
}

} // namespace

SingleInstance::SingleInstance(const QString& program, const QString& folder)
{
    QString dir = folder.isEmpty()
                      ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                      : folder;
    if (dir.isEmpty())
        dir = QDir::tempPath();
    m_path = dir + u'/' + program + u'-' + QString::number(::getuid()) + u'-' + deskName();
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
}

bool SingleInstance::claim()
{
    // Without a screen (a run on the offscreen platform) there is no desk and no window to bring
    // forward: every start goes on.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return true;
    const QByteArray lockPath = QFile::encodeName(m_path + QStringLiteral(".lock"));
    m_lockFd.reset(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!m_lockFd.isOpen())
        return true; // no lock to be had: better two windows than none
    const QDeadlineTimer deadline(kWaitForFirstMs);
    while (true) {
        if (::flock(m_lockFd.get(), LOCK_EX | LOCK_NB) == 0) {
            // A socket left by a start that died holds nothing: the lock says so.
            QLocalServer::removeServer(m_path);
            m_server.listen(m_path);
            return true;
        }
        QLocalSocket first;
        first.connectToServer(m_path);
        if (first.waitForConnected(500)) {
            first.write(kRaise);
            first.waitForBytesWritten(1000);
            // The answer says the first start took it; a hung one gives none, and this start
            // goes on as it does without a first.
            if (first.waitForReadyRead(2000))
                return false;
        }
        if (deadline.hasExpired())
            break;
        // The first start holds the lock but does not listen yet.
        QThread::msleep(100);
    }
    m_lockFd.close();
    return true;
}

void SingleInstance::answer()
{
    while (QLocalSocket* later = m_server.nextPendingConnection()) {
        connect(later, &QLocalSocket::disconnected, later, &QObject::deleteLater);
        connect(later, &QLocalSocket::readyRead, this, [this, later] {
            if (!later->canReadLine())
                return;
            if (later->readLine() == kRaise)
                emit activationRequested();
            later->write("ok\n");
            later->disconnectFromServer();
        });
    }
}

} // namespace platform
