// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/CaptureCountdown.h"

namespace gallerio
{

CaptureCountdown::CaptureCountdown(QObject* parent, int intervalMs)
    : QObject(parent), m_intervalMs(intervalMs)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &CaptureCountdown::onTimeout);
}

void CaptureCountdown::start()
{
    // QTimer::start would restart a running countdown; a second press must not.
    if (m_timer.isActive())
        return;
    m_timer.setInterval(m_intervalMs);
    m_timer.start();
}

void CaptureCountdown::stop()
{
    m_timer.stop();
}

void CaptureCountdown::onTimeout()
{
    emit timeout();
}

} // namespace gallerio
