// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WriterMark.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform::writer_mark
{

namespace
{

constexpr int kMarkLength = 12;

QByteArray readMachine()
{
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    QByteArray id;
    if (file.open(QIODevice::ReadOnly))
        id = file.readAll().trimmed().replace("-", "").toLower();
    if (id.size() < kMarkLength || !isMachineMark(id.left(kMarkLength))) {
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        id = QCryptographicHash::hash(QByteArray(host), QCryptographicHash::Sha1).toHex();
    }
    return id.left(kMarkLength);
}

} // namespace

QByteArray thisMachine()
{
    static const QByteArray machine = readMachine();
    return machine;
}

bool isMachineMark(const QByteArray& text)
{
    if (text.size() != kMarkLength)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool isAbandoned(pid_t pid, const QByteArray& machine, time_t mtime)
{
    if (mtime < ::time(nullptr) - 24 * 60 * 60)
        return true;
    if (machine != thisMachine() || pid == ::getpid())
        return false;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace platform::writer_mark
