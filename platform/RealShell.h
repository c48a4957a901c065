#pragma once

#include "platform/Shell.h"

#include <QStringList>

namespace platform {

// Starts a program with an argument list (never through a shell) and opens documents through
// the desktop's association by full path.
class RealShell : public Shell {
public:
    void execute(const StartRequest& request) override;

    // The parameter text split the way a Windows program's C runtime would: a double-quoted
    // piece is one argument (`""` is one empty argument), blanks separate the others.
    static QStringList splitParameters(const QString& parameters);
};

} // namespace platform
