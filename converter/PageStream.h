// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/CharsetRewrite.h"

#include <QtGlobal>

namespace recodio
{

// Big pages written to their temporary in pieces, so that a page's saved form is never whole in
// memory beside its bytes. The decision is the one every page gets (CharsetRewrite::cp932Plan()),
// and the pieces are the bytes CharsetRewrite::convert() gives: only the writing differs.
class PageStream
{
public:
    // Pages this big are streamed when they allow it.
    static constexpr qint64 kLargePage = 4 * 1024 * 1024;
    static constexpr qsizetype kPiece = 1024 * 1024;

    enum class Outcome { Written, NotCp932, Failed };
    // The saved form of the page's bytes, as cp932Plan() planned it, written to out piece by
    // piece. NotCp932: the bytes are not code page 932 after all, and the page takes the
    // careful road.
    static Outcome write(const QByteArray& bytes, const RewritePlan& plan, int out,
                         qsizetype piece = kPiece);
};

} // namespace recodio
