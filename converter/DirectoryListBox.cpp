// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/DirectoryListBox.h"

#include "converter/Volumes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStyle>

namespace recodio
{

namespace
{

// The visible text is only an indented name, so openRow() takes the folder's full path from this
// role.
constexpr int kPathRole = Qt::UserRole;

QString indent(int depth)
{
    return QString(depth * 2, QLatin1Char(' '));
}

} // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { openRow(row(item)); });
}

void DirectoryListBox::setDirectory(const QString& path)
{
    // One spelling per folder, "/a/b/../c/" becoming "/a/c", keeps the comparison below from
    // seeing a change where there is none. Links are not resolved.
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const bool differs = clean != m_directory;
    m_directory = clean;
    m_lastOnDrive.insert(Volumes::rootOf(clean), clean);
    // Runs even for the same folder, so setting it again rereads the disk; only the signal is held
    // back.
    fill();
    if (differs)
        emit changed();
}

void DirectoryListBox::setDrive(const QString& root)
{
    // A volume not shown before yields its root, as does a remembered folder that has since gone.
    QString target = m_lastOnDrive.value(root, root);
    if (!QFileInfo(target).isDir())
        target = root;
    setDirectory(target);
}

void DirectoryListBox::openRow(int row)
{
    // item() is null for a row out of range, such as currentRow() at -1. The path is a copy, so it
    // outlives the entry that fill() deletes.
    if (QListWidgetItem* entry = item(row))
        setDirectory(entry->data(kPathRole).toString());
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openRow(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryListBox::fill()
{
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QStringList parts = m_directory.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path = QStringLiteral("/");
    auto add = [this](const QIcon& icon, const QString& text, const QString& full) {
        auto* entry = new QListWidgetItem(icon, text, this);
        entry->setData(kPathRole, full);
        return entry;
    };
    QListWidgetItem* current = add(open, QStringLiteral("/"), path);
    int depth = 1;
    for (const QString& part : parts) {
        path = path.endsWith(QLatin1Char('/')) ? path + part : path + QLatin1Char('/') + part;
        current = add(open, indent(depth++) + part, path);
    }
    const QStringList children =
        QDir(m_directory)
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    // depth is now one past the current folder's: under "/home/user", "user" has four spaces and
    // its children six.
    for (const QString& child : children)
        add(closed, indent(depth) + child, QDir(m_directory).filePath(child));
    setCurrentItem(current);
}

} // namespace recodio
