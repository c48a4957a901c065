// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/CharsetRewrite.h"
#include "converter/PageReader.h"

#include <QString>
#include <functional>

namespace recodio
{

class PageSaver;

// One page of a batch, as the window's button and the command line both do it: read it (again
// once if it changed meanwhile), decide, and hand the new content to be saved. Pages above
// PageStream::kLargePage go from the file to the temporary in pieces when they allow it.
class PageConversion
{
public:
    struct Outcome {
        RewritePlan plan;      // its saved bytes are handed over, not kept here
        bool changing = false; // changed during two reads in a row: kept
    };

    // save: takes the new content of a page read whole (for the window, its SAVE8). saver:
    // where a big page is streamed to; nullptr only decides (the command line's check).
    // Throws platform::FileError when the page cannot be read or its new content not saved.
    static Outcome
    run(const QString& path, PageSaver* saver,
        const std::function<void(const PageReader::Stamp&, const QByteArray&)>& save);
};

} // namespace recodio
