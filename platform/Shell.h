// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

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

// Why a request would start or open nothing, so that the caller can say what is missing.
enum class StartProblem {
    None,
    NoProgramForDocument, // no program is set to open the file
    NoWine,               // a Windows program, and wine is not installed
    NoWine32,             // a 32-bit Windows program, and wine runs only 64-bit ones
    NoWine64,             // a 64-bit Windows program, and wine runs only 32-bit ones
};

// A program started by execute, followed until its window is seen.
struct Started {
    qint64 process = 0; // 0: nothing to follow (a document handed on, or nothing started)
};

enum class StartState {
    Starting, // the process runs and has shown no window yet
    Shown,    // it shows a window (or there is no way to tell)
    Ended,    // the process has gone
};

// Starts programs and opens documents. The real backend never goes through a shell.
class Shell
{
public:
    virtual ~Shell() = default;
    virtual Started execute(const StartRequest& request) = 0;
    // What execute would miss for the request; None when it can start or open it.
    virtual StartProblem check(const StartRequest& /*request*/) const { return StartProblem::None; }
    virtual StartState stateOf(const Started& /*started*/) const { return StartState::Shown; }
};

} // namespace platform
