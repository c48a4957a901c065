// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Shell.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace gallerio
{

// Every start of a program goes through here. A start is under way from the request until the
// program shows its window, ends, or the time-out passes; the same request meanwhile (impatient
// clicks while wine makes a pupil's prefix) is taken as that start, not made again. Requests
// that would start nothing are refused with what is missing.
class StartGate : public QObject
{
    Q_OBJECT
public:
    explicit StartGate(platform::Shell& shell, int timeoutMs = 30000, int pollMs = 250);

    enum class Outcome {
        Started,         // handed to the shell
        AlreadyStarting, // the same start is under way
        Refused,         // the shell cannot start or open it: see problem
    };
    struct Result {
        Outcome outcome = Outcome::Started;
        platform::StartProblem problem = platform::StartProblem::None;
    };
    Result start(const platform::StartRequest& request);

    bool busy() const { return !m_pending.empty(); }

    // Asks the shell how the starts under way are doing; runs by itself while any is.
    void poll();

signals:
    // Once the set of starts under way has changed from none to some, or back.
    void busyChanged(bool busy);

private:
    // What is started, not how the request spells it: the folder command's quoted program and
    // the open command's unquoted one are the same start.
    struct Key {
        QString file;
        QStringList arguments;
        QString directory;
        bool operator==(const Key&) const = default;
    };
    struct Pending {
        Key key;
        platform::Started started;
        QDeadlineTimer deadline;
    };
    static Key keyOf(const platform::StartRequest& request);

    platform::Shell& m_shell;
    int m_timeoutMs;
    QTimer m_poll;
    std::vector<Pending> m_pending;
};

} // namespace gallerio
