#pragma once

#include "platform/CopyEngine.h"

namespace platform {

class FileSystem;
class Dialogs;

// Our copy engine in place of the shell's FO_COPY.
class FileCopier : public CopyEngine {
public:
    FileCopier(FileSystem& files, Dialogs& dialogs) : m_files(files), m_dialogs(dialogs) {}
    void copy(const CopyRequest& request) override;

private:
    FileSystem& m_files;
    Dialogs& m_dialogs;
};

} // namespace platform
