// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace platform
{

inline constexpr int kSwShowNormal = 1;
inline constexpr int kSwShow = 5;

// One ShellExecuteW call, field by field, so that tests compare exactly what was asked.
struct StartRequest {
    QWidget* owner = nullptr;
    QString verb;       // "OPEN" or empty (the default verb)
    QString file;       // as the caller writes it, quotes included
    QString parameters; // as the caller writes it, quotes included
    QString directory;
    int showCommand = kSwShowNormal;

    bool operator==(const StartRequest&) const = default;
};

// Starts programs and opens documents. The real backend never goes through a shell.
class Shell
{
public:
    virtual ~Shell() = default;
    virtual void execute(const StartRequest& request) = 0;
    // False when execute would start nothing for the request: a document that no program is
    // set to open, a Windows program without wine. The caller can then say so.
    virtual bool canExecute(const StartRequest& /*request*/) const { return true; }
};

} // namespace platform
