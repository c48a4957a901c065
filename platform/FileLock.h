// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <ctime>
#include <functional>

namespace platform
{

// A lock on one version of a file among processes and machines that share its folder (a class
// folder on a file server). The lock is a folder made beside the file: making a folder is
// exclusive on every file system we met, where an exclusive create is not (smbnetfs lets two
// clients win it, sshfs answers the loser EPERM). Its name carries the version of the file it
// guards, so that a name is never wanted again once the file has changed: sshfs goes on seeing
// a folder that another machine has removed for some 20 s. Inside it the owner writes its token
// (machine, boot, process and a random number) and reads it back, so that ownership is known,
// not assumed.
// A lock is held for milliseconds: one older than kStaleSeconds, by the file server's clock, is
// stale whatever machine made it, and is taken over. Where no lock can be made (a folder that
// takes no new file) or a live owner keeps it longer than the wait, the lock is not held and the
// caller goes on as it would alone, with its own checks.
class FileLock
{
public:
    static constexpr int kStaleSeconds = 5;

    // version: what the file holds as the caller read it (nothing when it is missing). moved:
    // asked while another owner keeps the lock; true when the file no longer holds version (the
    // other owner saved it), which ends the wait: the caller reads the file again and locks
    // that version.
    FileLock(const QString& path, const QByteArray& version,
             const std::function<bool()>& moved = {}, int waitMs = 2 * kStaleSeconds * 1000);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return !m_lock.isEmpty(); }
    // The wait ended as the file moved on to another version.
    bool moved() const { return m_moved; }
    // Whether the lock is still this one's: a machine that found it stale (this one was stopped
    // for seconds) may have taken it. Checked right before the replace it guards.
    bool stillHeld() const;

    // The lock's name for a file name and a version of it, and whether a name is one.
    static QByteArray lockName(const QByteArray& fileName, const QByteArray& version);
    static bool isLockName(const QByteArray& name);

private:
    QByteArray m_lock;  // the lock folder while held
    QByteArray m_token; // what its owner file holds
    bool m_moved = false;
};

} // namespace platform
