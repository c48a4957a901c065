// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/QtDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace platform
{

namespace
{

QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                 const QString& text, QMessageBox::StandardButtons buttons)
{
    // A lone CR breaks the line in a Windows message box; Qt needs LF for that.
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QChar('\r'), QChar('\n'));
    QMessageBox box(icon, title, shown, buttons, parent);
    // The Japanese standard texts are set here, whatever translation is loaded.
    if (auto* b = box.button(QMessageBox::Ok))
        b->setText(QStringLiteral("OK"));
    if (auto* b = box.button(QMessageBox::Cancel))
        b->setText(QStringLiteral("キャンセル"));
    if (auto* b = box.button(QMessageBox::Yes))
        b->setText(QStringLiteral("はい(&Y)"));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void setSideBarPlaces(QFileDialog* dialog, const QStringList& places)
{
    // A place that does not exist is left out rather than shown as a dead entry.
    QList<QUrl> side;
    for (const QString& place : places) {
        if (!place.isEmpty() && QFileInfo(place).isDir())
            side << QUrl::fromLocalFile(QDir::fromNativeSeparators(place));
    }
    if (!side.isEmpty())
        dialog->setSidebarUrls(side);
}

bool QtDialogs::confirm(QWidget* parent, const QString& text)
{
    return show(parent, QMessageBox::Question, QStringLiteral("確認"), text,
                QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void QtDialogs::error(QWidget* parent, const QString& text)
{
    show(parent, QMessageBox::Critical, QStringLiteral("エラー"), text, QMessageBox::Ok);
}

void QtDialogs::errorYes(QWidget* parent, const QString& text)
{
    show(parent, QMessageBox::Critical, QStringLiteral("エラー"), text, QMessageBox::Yes);
}

} // namespace platform
