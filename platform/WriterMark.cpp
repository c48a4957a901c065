// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WriterMark.h"

#include "platform/PosixIo.h"
#include "platform/TemporaryFiles.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform::writer_mark
{

namespace
{

// Decides whether the process that left a file behind is gone, using a short mark for the machine,
// the pid and the file's age. thisMachine() gives the mark that goes into names, and isAbandoned()
// compares it with the one read back. ServerClock supplies the current time for files whose stamps
// come from another machine.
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
    // The boot id changes at every start of the system, so files from before a reboot count as
    // foreign and a reused pid cannot keep them alive.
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

bool isAbandoned(pid_t pid, const QByteArray& machine, time_t mtime, time_t now)
{
    if (now == 0)
        now = ::time(nullptr);
    // Age comes before the pid test, so a day-old file is taken even if its pid is in use again.
    if (mtime < now - 24 * 60 * 60)
        return true;
    if (machine != thisMachine())
        return mtime < now - kForeignWriterSeconds;
    if (pid == ::getpid())
        return false;
    // Signal 0 only asks whether the process exists. EPERM means it runs under another user, so
    // only ESRCH counts as ended.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The temporary descriptor lives until the delegated constructor returns, so the folder stays open
// for the probe.
ServerClock::ServerClock(const QByteArray& folder) : ServerClock(posix_io::openFolder(folder).get())
{
}

ServerClock::ServerClock(int dirFd)
{
    QElapsedTimer monotonic;
    monotonic.start();
    m_startedMs = monotonic.msecsSinceReference();
    // The local time stands whenever the probe cannot be made, written or read.
    m_then = ::time(nullptr);
    if (dirFd < 0)
        return;
    // A temporary's name: a probe left by a killed run is swept as any other.
    QByteArray probe;
    UniqueFd fd = temporaries::create(dirFd, probe);
    if (!fd.isOpen())
        return;
    // Written and closed first: some clients stamp a file with the server's time only then.
    const bool written = posix_io::writeAll(fd.get(), QByteArray("t"));
    fd.close();
    if (written) {
        if (const std::optional<posix_io::EntryStat> st = posix_io::statAt(dirFd, probe))
            m_then = time_t(st->stamp.mtimeSec);
    }
    posix_io::removeAt(dirFd, probe);
}

time_t ServerClock::now() const
{
    QElapsedTimer monotonic;
    monotonic.start();
    // Counts on from m_then by the monotonic clock, so resetting the PC's time does not shift it:
    // 1000 plus 2900 ms gives 1002.
    return m_then + time_t((monotonic.msecsSinceReference() - m_startedMs) / 1000);
}

} // namespace platform::writer_mark
