// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/MemoAutosave.h"

#include "platform/SessionEnd.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace gallerio
{

MemoAutosave::MemoAutosave(std::function<void()> save, QObject* parent)
    : QObject(parent), m_save(std::move(save))
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &MemoAutosave::saveNow);
}

MemoAutosave::~MemoAutosave() = default;

void MemoAutosave::typed()
{
    m_pause.start();
}

void MemoAutosave::saveNow()
{
    m_pause.stop();
    m_save();
}

void MemoAutosave::guardSessionEnd()
{
    if (m_sessionEnd)
        return;
    m_sessionEnd = std::make_unique<platform::SessionEnd>();
    connect(m_sessionEnd.get(), &platform::SessionEnd::terminationRequested, this,
            &MemoAutosave::terminate);
    m_sessionEnd->onExit([this] { saveNow(); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { saveNow(); });
}

void MemoAutosave::terminate()
{
    saveNow();
    m_sessionEnd->release();
    // Every loop running leaves now; one still to start (the signal came while start-up's error
    // box was open, before the main loop) leaves as it begins.
    QCoreApplication::quit();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

} // namespace gallerio
