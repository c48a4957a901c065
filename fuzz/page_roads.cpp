// SPDX-License-Identifier: GPL-3.0-or-later
// Pages through both roads: the one-pass road from code page 932 and the text road must give the
// same decision and the same bytes, a big page written in pieces the same bytes again, and a page
// once converted is kept by a second run.
#include "converter/CharsetRewrite.h"
#include "converter/Utf8DocumentWriter.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace recodio;
    const QByteArray page = fuzz::bytesOf(data, size);
    const RewritePlan converted = CharsetRewrite::convert(page);
    const RewritePlan planned = CharsetRewrite::plan(page);
    fuzz::expect(converted.branch == planned.branch, "both roads take the same branch");
    if (!converted.rewrites()) {
        fuzz::expect(!CharsetRewrite::rewrite(page).has_value(), "a kept page keeps its bytes");
        return 0;
    }
    fuzz::expect(converted.saved == CharsetRewrite::encodeUtf8Document(planned.text),
                 "both roads write the same bytes");
    if (const std::optional<RewritePlan> fast = CharsetRewrite::cp932Plan(page)) {
        // The pieces of a big page, at a few sizes that cut it in many places.
        for (const qsizetype piece : {64, 97, 4096}) {
            QByteArray streamed;
            const auto r = Utf8DocumentWriter::streamFromCp932(page, fast->spans, piece,
                                                               [&](QByteArrayView b) {
                                                                   streamed.append(b);
                                                                   return true;
                                                               });
            if (r == Utf8DocumentWriter::Streamed::Written)
                fuzz::expect(streamed == converted.saved, "pieces give the same bytes");
            else
                fuzz::expect(converted.charset != "CP932" || converted.spans.isEmpty(),
                             "pieces fail only where the one-pass road failed too");
        }
    }
    const RewritePlan again = CharsetRewrite::convert(converted.saved);
    fuzz::expect(again.branch == RewriteBranch::AlreadyUtf8, "a converted page is kept next time");
    return 0;
}
