// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "tests/support/Fakes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

// A pupil's desk for the real program: an X server of its own (so that a test can take it
// away), openbox on it, a classroom folder holding a copy of the program (its folder is where
// the executable lies), a home and a runtime folder of its own.
class Desk
{
public:
    // Empty when the desk can be set up; otherwise why not (a tool missing).
    QString setUp(const QString& program, const QString& screen = QStringLiteral("1280x800x24"))
    {
        for (const char* tool : {"Xvfb", "xdotool", "openbox"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
        }
        if (!startX(screen))
            return QStringLiteral("Xvfb did not start");
        classroom = m_tmp.path() + QStringLiteral("/classroom");
        shared = classroom + QStringLiteral("/【みんなのLOGO】");
        QDir().mkpath(shared);
        QDir().mkpath(m_tmp.path() + QStringLiteral("/home/Desktop"));
        QDir().mkpath(runtime());
        QFile::setPermissions(runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        testing_support::writeBytes(classroom + QStringLiteral("/MWEX/mwex.exe"), "stand-in");
        testing_support::writeBytes(classroom + QStringLiteral("/MWEX/MWEx.ini"), "[Settings]\r\n");
        m_program = classroom + QStringLiteral("/gallerio");
        if (!QFile::copy(program, m_program))
            return QStringLiteral("the program could not be copied");
        m_openbox.setProcessEnvironment(environment());
        m_openbox.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!m_openbox.waitForStarted())
            return QStringLiteral("openbox did not start");
        QThread::msleep(600);
        return {};
    }

    ~Desk()
    {
        for (const auto& p : m_started) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        for (QProcess* p : {&m_openbox, &m_x}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000)) {
                    p->kill();
                    p->waitForFinished(3000);
                }
            }
        }
    }

    QString runtime() const { return m_tmp.path() + QStringLiteral("/run"); }
    QString display() const { return QStringLiteral(":") + m_display; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_tmp.path() + QStringLiteral("/home");
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        env.insert(QStringLiteral("DISPLAY"), display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // Starts the program; the process stays the desk's.
    QProcess* start(const QProcessEnvironment& extra = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(m_program, {});
        p->waitForStarted(10000);
        m_started.push_back(std::move(p));
        return m_started.back().get();
    }

    // xdotool on the desk's display; its output, trimmed.
    QString xdo(const QStringList& arguments) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(QStringLiteral("xdotool"), arguments);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // The program's visible top-level window, waited for; empty when none came.
    QString windowOf(const QProcess* p, int ms = 60000) const
    {
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && p->state() == QProcess::Running) {
            const QString found = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(p->processId())});
            if (!found.isEmpty())
                return found.split(u'\n').constFirst();
            QThread::msleep(100);
        }
        return {};
    }

    // The X server goes, as at a logout or a shutdown.
    void takeXAway()
    {
        m_x.kill();
        m_x.waitForFinished(5000);
    }

    QString classroom;
    QString shared;

private:
    bool startX(const QString& screen)
    {
        // Displays far above the ones people use by hand; a number taken is skipped.
        const int first = 500 + static_cast<int>(QCoreApplication::applicationPid() % 300);
        for (int n = first; n < first + 40; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            m_x.start(QStringLiteral("Xvfb"),
                      {QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                       screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            if (!m_x.waitForStarted(10000))
                return false;
            m_display = QString::number(n);
            // Ready once a client can talk to it; gone at once when the number was taken. Two
            // desks that start one number at one instant both find the winner's server answering:
            // the number is ours only when its lock names our server.
            const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(n);
            const QDeadlineTimer deadline(20000);
            while (!deadline.hasExpired() && m_x.state() == QProcess::Running) {
                QFile lockFile(lock);
                if (lockFile.open(QIODevice::ReadOnly)) {
                    const qint64 owner = lockFile.readAll().trimmed().toLongLong();
                    if (owner != 0 && owner != m_x.processId()) {
                        m_x.kill();
                        m_x.waitForFinished(5000);
                        break;
                    }
                    if (owner == 0) {
                        QThread::msleep(20); // the lock is being written
                        continue;
                    }
                } else {
                    QThread::msleep(20);
                    continue;
                }
                QProcess probe;
                probe.setProcessEnvironment(environment());
                probe.start(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")});
                if (probe.waitForFinished(5000) && probe.exitCode() == 0)
                    return true;
                QThread::msleep(100);
            }
            if (m_x.state() == QProcess::Running)
                return false;
        }
        return false;
    }

    QTemporaryDir m_tmp;
    QProcess m_x;
    QProcess m_openbox;
    QString m_display;
    QString m_program;
    std::vector<std::unique_ptr<QProcess>> m_started;
};
