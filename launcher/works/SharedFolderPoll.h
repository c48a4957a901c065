// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// On a network file system nothing reports another PC's changes to the folder shown (a
// classmate's new or removed work, a memo changed there): while the window is shown, the folder
// is looked at again every so often. A look is one listing of the folder and one read of the
// memo shown; only when either differs from the last look is the window told.
class SharedFolderPoll : public QObject
{
    Q_OBJECT
public:
    using NetworkTest = std::function<bool(const QString& folder)>;
    using MemoShown = std::function<QString()>;

    // Between 10 and 15 s; a little over half the 20 s for which an sshfs client keeps a
    // listing, so that every second look gets a fresh one.
    static constexpr int kIntervalMs = 10500;

    // onNetwork: whether a folder lies on a network file system (the platform's answer when
    // empty); memoShown: the path of the memo file the pane shows, empty for none.
    SharedFolderPoll(const platform::FileSystem& files, MemoShown memoShown,
                     NetworkTest onNetwork = {}, int intervalMs = kIntervalMs,
                     QObject* parent = nullptr);

    // The folder shown; looked at only when it lies on a network file system.
    void follow(const QString& folder);
    // Whether the window is shown (not hidden, not minimised): looks are taken only then.
    void setShown(bool shown);
    // Looks are being taken.
    bool polling() const { return m_timer.isActive(); }
    QString folder() const { return m_folder; }

    // Takes a look now, as the timer does.
    void look();

signals:
    // The folder's names or the memo shown differ from the last look (and at the first look of a
    // folder).
    void changed();

private:
    QByteArray sight() const;
    void updateTimer();

    const platform::FileSystem& m_files;
    MemoShown m_memoShown;
    NetworkTest m_onNetwork;
    QTimer m_timer;
    QString m_folder;
    bool m_network = false;
    bool m_shown = false;
    QByteArray m_last;
};

} // namespace gallerio
