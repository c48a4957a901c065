// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/CopyEngine.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace platform
{

class CopyUi;
class Dialogs;
class FileSystem;

// Our copy engine in place of the shell's FO_COPY. The pattern is the file-name part of
// request.from: Windows wildcards ("*" any run, "?" one character; "[" is an ordinary
// character), matched without regard to case, hidden files included, folders left out. The
// folders are resolved without regard to case. Each file is copied piece by piece through
// FileSystem::copyFile (temporary file and rename) and gets the source's modification time, so
// a failed or cancelled copy leaves no partial file and the old destination whole; a replaced
// file goes to the trash (or stays beside under a dated name). Every failure is reported through
// Dialogs::error naming the file, with the progress out of the way; then the next file is
// copied. A destination that already holds the same bytes is kept without a question. Names
// that cannot be handled at all, and sources that vanished before they were copied, are left and
// named in one message at the end.
class FileCopier : public CopyEngine
{
public:
    // Asks and shows progress with Qt's dialogs.
    FileCopier(FileSystem& files, Dialogs& dialogs);
    FileCopier(FileSystem& files, Dialogs& dialogs, CopyUi& ui);
    ~FileCopier() override;

    // The class folder (the program's): a work replaced under it on a file server goes to its
    // trash, which every PC can put back from (see Trash::keep).
    void setClassFolder(const QString& folder) { m_classFolder = folder; }

    void copy(const CopyRequest& request) override;
    CopyOutcome copyAll(const std::vector<CopyRequest>& requests) override;

    // The largest file copied.
    static constexpr qint64 kCopyLimit = 1024LL * 1024 * 1024;

    // Windows wildcard match of a file name, without regard to case.
    static bool matchesPattern(const QString& name, const QString& pattern);

private:
    // What one command could not copy and says once, at its end.
    struct Left {
        QStringList unreadable; // names that are not valid UTF-8
        QStringList vanished;   // sources removed by another program meanwhile
        bool isEmpty() const { return unreadable.isEmpty() && vanished.isEmpty(); }
    };

    void copyOne(const CopyRequest& request, Left& left, CopyOutcome& outcome);
    void tell(QWidget* owner, const QString& text);
    void reportLeft(QWidget* owner, const Left& left);

    FileSystem& m_files;
    Dialogs& m_dialogs;
    std::unique_ptr<CopyUi> m_ownUi;
    CopyUi& m_ui;
    QString m_classFolder;
};

} // namespace platform
