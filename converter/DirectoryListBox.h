// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QListWidget>
#include <QString>

namespace recodio
{

// The folder list: the chain of folders from the root down to the current folder, then the
// current folder's own folders. A double click or Enter on an entry opens it; every change of
// the current folder is reported by changed().
class DirectoryListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit DirectoryListBox(QWidget* parent = nullptr);

    QString directory() const { return m_directory; }
    // Shows path as the current folder; emits changed() when it differs from the last one.
    void setDirectory(const QString& path);
    // Goes to the folder last shown on the volume with this root, or to the root itself.
    void setDrive(const QString& root);
    // Opens the entry at row, as a double click does.
    void openRow(int row);

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fill();

    QString m_directory;
    QHash<QString, QString> m_lastOnDrive; // volume root -> folder last shown there
};

} // namespace recodio
