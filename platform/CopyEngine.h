// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace platform
{

inline constexpr int kFofNoConfirmation = 16;

// One SHFileOperationW FO_COPY request: a source pattern (Windows wildcards) into one folder.
struct CopyRequest {
    QWidget* owner = nullptr;
    QString from;     // folder + pattern, e.g. /x/【みんなのLOGO】/abc*.mwx
    QString toFolder; // destination folder
    int flags = 0;    // 0 or kFofNoConfirmation

    bool operator==(const CopyRequest&) const = default;
};

// How a command's copies ended.
struct CopyOutcome {
    bool cancelled = false; // the user stopped the copy
    int failures = 0;       // files reported as not copied

    // Everything asked for is in the destination (or was kept there by the user's answer).
    bool complete() const { return !cancelled && failures == 0; }
};

// Returns when the copy has finished, questions and error messages included.
class CopyEngine
{
public:
    virtual ~CopyEngine() = default;
    virtual void copy(const CopyRequest& request) = 0;
    // The requests of one command, one after another; what an engine could not copy at all it
    // may name once, at the end. An engine that cannot tell how its copies went says complete.
    virtual CopyOutcome copyAll(const std::vector<CopyRequest>& requests)
    {
        for (const CopyRequest& request : requests)
            copy(request);
        return {};
    }
};

} // namespace platform
