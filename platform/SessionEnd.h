// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform
{

// How the end of a desktop session reaches a program: SIGTERM or SIGHUP (a logout, a
// shutdown, a teacher's kill), handed from the signal handler to the event loop through a
// socket pair; and the process ending by exit() without the event loop (Qt's X connection does
// that when the X server goes away). One object at a time holds them.
class SessionEnd : public QObject
{
    Q_OBJECT
public:
    SessionEnd();
    ~SessionEnd() override;
    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

    // False when the signals could not be taken (no socket pair).
    bool ok() const { return m_notifier != nullptr; }
    // Called from exit() handlers while this object lives, on the thread that called exit().
    void onExit(std::function<void()> last) { m_onExit = std::move(last); }
    // From now on the signals end the program at once, as they would without us.
    void release();

signals:
    // SIGTERM or SIGHUP arrived; sent from the event loop.
    void terminationRequested(int signalNumber);

private:
    void readSignal();
    static void atExit();

    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_onExit;
};

} // namespace platform
