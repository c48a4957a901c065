// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QString>

class QLabel;

namespace standin
{

// A small window in place of MicroWorlds EX: the work's name, menus in kanji or hiragana, and
// for a new work a way to save an empty work file into the current folder.
class StandinWindow : public QMainWindow
{
    Q_OBJECT
public:
    StandinWindow(const QString& workPath, bool kanji);

    // Saves an empty work file under a new name in the current folder; its full path, or an
    // empty text when nothing could be written.
    QString saveNewWork();

    static bool kanjiMenus(const QString& programFolder);

private:
    QString m_workPath;
    bool m_kanji;
    QLabel* m_status = nullptr;
};

} // namespace standin
