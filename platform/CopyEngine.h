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

// Returns when the copy has finished, questions and error messages included.
class CopyEngine
{
public:
    virtual ~CopyEngine() = default;
    virtual void copy(const CopyRequest& request) = 0;
    // The requests of one command, one after another; what an engine could not copy at all it
    // may name once, at the end.
    virtual void copyAll(const std::vector<CopyRequest>& requests)
    {
        for (const CopyRequest& request : requests)
            copy(request);
    }
};

} // namespace platform
