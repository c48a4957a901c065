#pragma once

#include "platform/CopyEngine.h"

#include <QString>
#include <memory>

namespace platform
{

class CopyUi;
class Dialogs;
class FileSystem;

// Our copy engine in place of the shell's FO_COPY. The pattern is the file-name part of
// request.from: Windows wildcards ("*" any run, "?" one character; "[" is an ordinary
// character), matched without regard to case, hidden files included, folders left out. The
// folders are resolved without regard to case. Each file is written through
// FileSystem::writeFile (temporary file and rename) and gets the source's modification time, so
// a failed or cancelled copy leaves no partial file and the old destination whole. Every failure
// is reported through Dialogs::error naming the file; then the next file is copied.
class FileCopier : public CopyEngine
{
public:
    // Asks and shows progress with Qt's dialogs.
    FileCopier(FileSystem& files, Dialogs& dialogs);
    FileCopier(FileSystem& files, Dialogs& dialogs, CopyUi& ui);
    ~FileCopier() override;

    void copy(const CopyRequest& request) override;

    // The largest file copied (it is read whole).
    static constexpr qint64 kCopyLimit = 1024LL * 1024 * 1024;

    // Windows wildcard match of a file name, without regard to case.
    static bool matchesPattern(const QString& name, const QString& pattern);

private:
    FileSystem& m_files;
    Dialogs& m_dialogs;
    std::unique_ptr<CopyUi> m_ownUi;
    CopyUi& m_ui;
};

} // namespace platform
