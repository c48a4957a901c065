// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/StartGate.h"

#include "platform/RealShell.h"

#include <QFileInfo>

#include <algorithm>

namespace gallerio
{

// Starts programs through the shell and remembers those with a process to follow, so that a
// repeated request is not executed twice meanwhile. The timer runs only while a start is pending,
// and the shell, held by reference, must outlive the gate.
StartGate::StartGate(platform::Shell& shell, int timeoutMs, int pollMs)
    : m_shell(shell), m_timeoutMs(timeoutMs)
{
    m_poll.setInterval(pollMs);
    connect(&m_poll, &QTimer::timeout, this, &StartGate::poll);
}

StartGate::Key StartGate::keyOf(const platform::StartRequest& request)
{
    const QString file = platform::RealShell::unquoteFile(request.file);
    // Relative paths resolve against the current directory; links are not followed, so two links
    // to one program give different keys.
    return {file.isEmpty() ? file : QFileInfo(file).absoluteFilePath(),
            platform::RealShell::splitParameters(request.parameters), request.directory};
}

StartGate::Result StartGate::start(const platform::StartRequest& request)
{
    const Key key = keyOf(request);
    if (std::any_of(m_pending.begin(), m_pending.end(),
                    [&](const Pending& p) { return p.key == key; }))
        return {Outcome::AlreadyStarting, platform::StartProblem::None};
    if (const platform::StartProblem problem = m_shell.check(request);
        problem != platform::StartProblem::None)
        return {Outcome::Refused, problem};

    const platform::Started started = m_shell.execute(request);
    // A document handed to its program leaves nothing to follow.
    if (started.process <= 0)
        return {Outcome::Started, platform::StartProblem::None};
    // Read before the push, after which busy() is true in any case.
    const bool wasBusy = busy();
    m_pending.push_back({key, started, QDeadlineTimer(m_timeoutMs)});
    if (!wasBusy) {
        m_poll.start();
        emit busyChanged(true);
    }
    return {Outcome::Started, platform::StartProblem::None};
}

void StartGate::poll()
{
    if (m_pending.empty())
        return;
    // An expired start is only forgotten, not stopped: with the defaults, the first poll after 30
    // s drops it, and the same request can then execute again.
    std::erase_if(m_pending, [&](const Pending& p) {
        return p.deadline.hasExpired() ||
               m_shell.stateOf(p.started) != platform::StartState::Starting;
    });
    if (m_pending.empty()) {
        m_poll.stop();
        emit busyChanged(false);
    }
}

} // namespace gallerio
