// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace platform
{

// A lock on one file among processes and machines: a lock file created exclusively beside it
// (O_EXCL holds on network shares, where advisory locks often do not), holding the owner's
// process and machine. A lock whose owner has ended (writer_mark::isAbandoned) is taken over.
// Where no lock file can be made (a folder that takes no new file) or another owner keeps it
// longer than the wait, the lock is not held and the caller goes on as it would alone.
class FileLock
{
public:
    explicit FileLock(const QString& path, int waitMs = 3000);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return !m_lock.isEmpty(); }

    // The lock file's name for a file name.
    static QByteArray lockName(const QByteArray& fileName);

private:
    QByteArray m_lock; // the lock file while held
};

} // namespace platform
