// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileSystemKind.h"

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
// memo shown; only when either differs from the last look is the window told. Where the client
// keeps listings (sshfs), a look that finds the names unchanged has the client forget its listing
// and lists again, so that a look never sees a listing older than itself.
class SharedFolderPoll : public QObject
{
    Q_OBJECT
public:
    using KindOf = std::function<platform::FileSystemKind(const QString& folder)>;
    using MemoShown = std::function<QString()>;

    // Between 10 and 15 s: another PC's change shows within 20 s, and 30 PCs of a classroom
    // ask the server little.
    static constexpr int kIntervalMs = 10500;

    // kindOf: the file system a folder lies on (the platform's answer when empty); memoShown:
    // the path of the memo file the pane shows, empty for none.
    SharedFolderPoll(platform::FileSystem& files, MemoShown memoShown, KindOf kindOf = {},
                     int intervalMs = kIntervalMs, QObject* parent = nullptr);

    // The folder shown; looked at only when it lies on a network file system.
    void follow(const QString& folder);
    // Whether the window is shown (not hidden, not minimised): looks are taken only then.
    void setShown(bool shown);
    // Looks are being taken.
    bool polling() const { return m_timer.isActive(); }
    void setInterval(int ms) { m_timer.setInterval(ms); }
    QString folder() const { return m_folder; }

    // Takes a look now, as the timer does.
    void look();

signals:
    // The folder's names or the memo shown differ from the last look (and at the first look of a
    // folder).
    void changed();

private:
    QByteArray names() const;
    QByteArray memo() const;
    void updateTimer();

    platform::FileSystem& m_files;
    MemoShown m_memoShown;
    KindOf m_kindOf;
    QTimer m_timer;
    QString m_folder;
    bool m_network = false;
    // The client keeps listings, and the folder took the marked file that has it forget one.
    bool m_renew = false;
    bool m_shown = false;
    QByteArray m_lastNames; // empty before the first look of a folder
    QByteArray m_lastMemo;
};

} // namespace gallerio
