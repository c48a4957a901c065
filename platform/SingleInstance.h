// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/UniqueFd.h"

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace platform
{

// One program per pupil's desk: the first start holds a lock and listens on a local socket in
// the user's runtime folder; a later start on the same desk asks it to come forward and ends.
// The desk is the user and the display, so that a second desk of the same user (another X
// display) keeps its own. The lock is the kernel's (flock), so a crashed or killed first start
// leaves nothing that stops the next one.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // program names the socket ("gallerio"); folder is where the lock and the socket live
    // (empty: the user's runtime folder).
    explicit SingleInstance(const QString& program, const QString& folder = QString());
    ~SingleInstance() override;

    // True when this start is the first on the desk and goes on; false when the first one was
    // asked to come forward (this start should end). Waits up to a few seconds for a first
    // start that holds the lock but is not yet listening; after that this start goes on.
    bool claim();

    // The socket's full path, for the user, program and display.
    const QString& serverPath() const { return m_path; }

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    void answer();

    QString m_path;
    UniqueFd m_lockFd;
    QLocalServer m_server;
};

} // namespace platform
