// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace platform
{
class SessionEnd;
}

namespace gallerio
{

// Saves the memo the pupil is typing without being asked: a short while after typing pauses,
// and whenever the session ends with Gallerio open (SIGTERM, SIGHUP, the X server going away,
// the session manager asking programs to save). All of them call the one save it is given.
class MemoAutosave : public QObject
{
    Q_OBJECT
public:
    // How long typing rests before the memo is saved.
    static constexpr int kPauseMs = 1200;

    explicit MemoAutosave(std::function<void()> save, QObject* parent = nullptr);
    ~MemoAutosave() override;

    // The pupil typed: the save waits for the next pause.
    void typed();
    bool pending() const { return m_pause.isActive(); }

    // The process-wide hooks, for the program (not for a window made by a test): SIGTERM and
    // SIGHUP save and quit from the event loop; the process ending by exit() (Qt's X connection
    // when the server goes) and the session manager's request save.
    void guardSessionEnd();

private:
    void saveNow();
    void terminate();

    std::function<void()> m_save;
    QTimer m_pause;
    std::unique_ptr<platform::SessionEnd> m_sessionEnd;
};

} // namespace gallerio
