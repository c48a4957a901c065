// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/CharsetRewrite.h"

#include <QtGlobal>
#include <optional>

namespace recodio
{

// Big pages read from their file and written to their temporary in pieces, so that a page is
// never held twice in memory. Only the common case goes this way: no mark, a declaration near
// the top, and code page 932 the only reading the bytes allow.
class PageStream
{
public:
    // Pages this big are streamed when they allow it.
    static constexpr qint64 kLargePage = 4 * 1024 * 1024;

    // The decision for the page at fd, read in pieces. Nothing when the page needs the
    // whole-page road (CharsetRewrite::convert()).
    static std::optional<RewritePlan> plan(int fd, qint64 size);

    enum class Outcome { Written, NotCp932, Failed };
    // The saved form of the page at fd, as planned, written to out piece by piece.
    static Outcome write(int fd, qint64 size, const RewritePlan& plan, int out);
};

} // namespace recodio
