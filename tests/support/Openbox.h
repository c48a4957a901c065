// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTest>

// openbox on the test's X display, as a pupil's desk has it: frames, placement and focus by a
// window manager. It stops at stop() or with the object.
class Openbox
{
public:
    static bool installed() { return !QStandardPaths::findExecutable("openbox").isEmpty(); }

    // False when it could not be started. Waits for it to take the display.
    bool start()
    {
        m_process.start("openbox", {"--sm-disable"});
        if (!m_process.waitForStarted())
            return false;
        QTest::qWait(800);
        return true;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(3000);
        }
    }

    ~Openbox() { stop(); }

private:
    QProcess m_process;
};
