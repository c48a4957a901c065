// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/RewriteBranch.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace recodio
{

// One page the window or the command line gathered for a batch.
struct BatchPage {
    QString path;    // as found in the folder (a link stays a link)
    QString shown;   // how the page is named to the user
    QString problem; // set when the page is decided without being read
    bool error = false;
    QString root;           // the tree's folder (canonical) that the page is written beneath
    quint64 rootDevice = 0; // and which folder it was when the walk found the page
    quint64 rootInode = 0;
};

// What a batch did, or would do, with one page.
struct PageVerdict {
    enum class Kind { Convert, Keep, Error, Missing };
    Kind kind = Kind::Keep;
    QString path;
    QString shown;
    RewriteBranch branch = RewriteBranch::NoDeclaration; // Convert: ShiftJis or Other
    QByteArray charset;                                  // Convert: what the bytes were read as
    QString declared;                                    // Convert: the value as written
    QString reason;      // Keep and Error: why, in words a teacher understands; Convert: set
                         // when the page was another page under a second name
    QString message;     // Error: a sentence that names the page
    bool listed = false; // Keep: for its text or its missing declaration, so listed after the batch
};

// The batch of Recodio, for its window and its command line alike: it takes the pages,
// decides each one (convert from an encoding, keep for a reason, or an error), saves the
// converted ones together with the safe save and reports. The callers only gather pages and
// show verdicts.
class ConversionBatch
{
public:
    enum class Mode { Check, Convert };
    explicit ConversionBatch(Mode mode) : m_mode(mode) {}

    // The window's batch ends at the first page that cannot be read or written; pages decided
    // before it are still saved.
    void setStopAtError(bool stop) { m_stopAtError = stop; }
    // Called before each page is looked at (for tests: the run can be paused there).
    void setBeforePage(std::function<void(const BatchPage&)> hook)
    {
        m_beforePage = std::move(hook);
    }

    // The folders walked, where a batch first sweeps what killed runs left (platform::temporaries):
    // a converting batch all of it, a check only the writes in place that were cut.
    void setFolders(const QStringList& folders) { m_folders = folders; }

    struct Result {
        QList<PageVerdict> verdicts; // final, in the pages' order, after the save
        int converted = 0;
        int kept = 0;
        int errors = 0;
    };
    // decided: each verdict as soon as it is decided, before the save (for the progress and for
    // the window's message about a missing page). A converted page may still end kept or as an
    // error when the batch saves; the result has the final word.
    Result run(const QList<BatchPage>& pages,
               const std::function<void(const PageVerdict&)>& decided = {});

    // A page found in a tree under root: kept when it is a link leading out of the tree, an
    // error when it is no file or its link leads nowhere.
    static BatchPage gather(const QString& root, const QString& path, const QString& shown);

    // The words for a branch that keeps a page.
    static QString keptReason(RewriteBranch branch);
    // A kept page as the lists after a batch name it: its name and, in brackets, the reason.
    static QString keptLine(const PageVerdict& verdict);

private:
    Mode m_mode;
    bool m_stopAtError = false;
    std::function<void(const BatchPage&)> m_beforePage;
    QStringList m_folders;
};

} // namespace recodio
