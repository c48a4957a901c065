// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/ConversionBatch.h"

#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;

namespace recodio
{

// Recodio without its window, for whole sites: `--check` tells per page what the button would
// do, `--convert` does it with the same rewrite and the same safe save, over every folder of
// the trees named. Symbolic links never lead out of a tree.
class CommandLine
{
public:
    // out: the per-page lines and the summary; err: messages, and the progress line when
    // progress is true (a terminal).
    CommandLine(QTextStream& out, QTextStream& err, bool progress);

    // arguments: without the program's name. Returns the exit status: 0, 1 when a page could
    // not be read or written, 2 for a mistake on the command line.
    int run(const QStringList& arguments);

    // Whether the arguments ask for the command line rather than the window.
    static bool wanted(const QStringList& arguments);

private:
    // Gathers the pages under folder; folders: every folder walked.
    void walk(const QString& root, const QString& folder, const QString& shown,
              QList<BatchPage>& pages, QStringList& folders) const;
    bool included(const QString& name) const;
    int usage(const QString& message);

    QTextStream& m_out;
    QTextStream& m_err;
    bool m_progress;
    QStringList m_patterns;
};

} // namespace recodio
