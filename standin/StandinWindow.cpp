// SPDX-License-Identifier: GPL-3.0-or-later
#include "standin/StandinWindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace standin
{

namespace
{

// Shows the name of a work under menus in one of two spellings, and saves new works as empty files
// in the current folder of the process. The caller asks kanjiMenus for the spelling and hands the
// answer to the constructor. With an empty work path the window offers a save button and an
// enabled save action, both leading to saveNewWork, which puts the name or a failure message into
// the status label.
QString pick(bool kanji, const char* k, const char* h)
{
    return QString::fromUtf8(kanji ? k : h);
}

} // namespace

bool StandinWindow::kanjiMenus(const QString& programFolder)
{
    // MWEx.ini is looked up without regard to case, as on the disks MicroWorlds EX knows.
    const QStringList entries = QDir(programFolder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& entry : entries) {
        if (entry.compare(QStringLiteral("MWEx.ini"), Qt::CaseInsensitive) != 0)
            continue;
        QFile file(QDir(programFolder).filePath(entry));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        // Reads at most 1 MiB, so an oversized file cannot fill memory; the word is not found
        // beyond that.
        const QByteArray bytes = file.read(1024 * 1024);
        // The second pattern is the same word in UTF-16LE. Its length is given because a plain C
        // string would end at the first zero byte.
        return bytes.contains("Kanji") || bytes.contains(QByteArray("K\0a\0n\0j\0i\0", 10));
    }
    return false;
}

StandinWindow::StandinWindow(const QString& workPath, bool kanji)
    : m_workPath(workPath), m_kanji(kanji)
{
    setWindowTitle(QStringLiteral("MicroWorlds EX (stand-in)"));
    QMenu* file = menuBar()->addMenu(pick(kanji, "ファイル", "ふぁいる"));
    QAction* save = file->addAction(pick(kanji, "新しい作品を保存", "あたらしいさくひんをほぞん"));
    QAction* quit = file->addAction(pick(kanji, "終了", "おわる"));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    const QString shown = workPath.isEmpty() ? pick(kanji, "新しい作品", "あたらしいさくひん")
                                             : QFileInfo(workPath).fileName();
    auto* name = new QLabel(shown, central);
    name->setObjectName(QStringLiteral("workName"));
    layout->addWidget(name);
    m_status = new QLabel(central);
    layout->addWidget(m_status);
    if (workPath.isEmpty()) {
        auto* button = new QPushButton(pick(kanji, "保存", "ほぞん"), central);
        layout->addWidget(button);
        connect(button, &QPushButton::clicked, this, &StandinWindow::saveNewWork);
    } else {
        save->setEnabled(false);
    }
    // A disabled action emits no triggered signal, so this connection has no effect for an
    // existing work.
    connect(save, &QAction::triggered, this, &StandinWindow::saveNewWork);
    setCentralWidget(central);
    resize(360, 140);
}

QString StandinWindow::saveNewWork()
{
    const QString base = QString::fromUtf8("あたらしい作品");
    // The first name has no number and the second ends in 2; after 999 taken names the save fails.
    for (int n = 1; n < 1000; ++n) {
        const QString name =
            n == 1 ? base + QStringLiteral(".mwx") : QStringLiteral("%1%2.mwx").arg(base).arg(n);
        const QString path = QDir::current().absoluteFilePath(name);
        // NewOnly: an existing work is never overwritten, also one in another letter case.
        bool taken = false;
        for (const QString& e : QDir::current().entryList(QDir::AllEntries | QDir::Hidden))
            taken = taken || e.compare(name, Qt::CaseInsensitive) == 0;
        if (taken)
            continue;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            m_status->setText(name);
            return path;
        }
        // The file may have appeared after the listing, and then the next number is tried.
        // Otherwise the folder itself refuses the write, and other names would not help.
        if (file.exists())
            continue;
        break;
    }
    m_status->setText(pick(m_kanji, "保存できません", "ほぞんできません"));
    return {};
}

} // namespace standin
