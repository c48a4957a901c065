// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

namespace gallerio
{

// The capture countdown: start() arms a single shot five seconds ahead; starting it again
// while it runs changes nothing, so the capture comes five seconds after the first press.
class CaptureCountdown : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 5000;

    explicit CaptureCountdown(QObject* parent = nullptr, int intervalMs = kIntervalMs);

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    int interval() const { return m_timer.interval(); }
    int remainingTime() const { return m_timer.remainingTime(); }

signals:
    void timeout();

private:
    void onTimeout();

    QTimer m_timer;
    int m_intervalMs;
};

} // namespace gallerio
