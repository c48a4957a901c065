// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// The folder reader behind the works list: the files of one folder whose names end in ".mwx"
// without regard to case (regular files and links to them; folders and names beginning with "."
// left out), sorted without regard to case. The folder is listed through the file system service.
//
// Order: names compared by their Unicode case folding (QString::toCaseFolded, code point order,
// the same on every machine whatever its locale), ties broken by the exact names so that A.mwx
// and a.mwx always come in the same order.
//
// A name that is not valid UTF-8 on disk cannot be addressed again through a QString path, so
// it is left out of the listing (the file stays on disk and is never touched).
class WorksFolderReader : public QObject
{
    Q_OBJECT
public:
    explicit WorksFolderReader(const platform::FileSystem& files, QObject* parent = nullptr);

    // Reads folder at once when it differs (without regard to case) from the folder shown;
    // otherwise nothing is read. Throws platform::FileError when the folder cannot be read; the
    // folder shown and the names stay as they were then.
    void applyFilePath(const QString& folder);
    // Re-reads the folder shown. Throws platform::FileError like applyFilePath.
    void update();

    QStringList names() const { return m_names; }
    QString folder() const { return m_folder; }

    // One reading without state: the sorted names of folder. Throws platform::FileError.
    static QStringList readWorkNames(const platform::FileSystem& files, const QString& folder);

signals:
    // Once per completed reading (also when the names did not change).
    void changed();

private:
    void read(const QString& folder);

    const platform::FileSystem& m_files;
    QString m_folder;
    QStringList m_names;
};

// The works list items of the reader's names: names beginning with "_" (U+005F) left out.
QStringList worksListItems(const QStringList& names);

// The order of the reader; true when a comes before b.
bool workNameLess(const QString& a, const QString& b);

} // namespace gallerio
