// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PageConversion.h"

#include "converter/PageSaver.h"
#include "converter/PageStream.h"
#include "platform/FileError.h"
#include "platform/FileStamp.h"

#include <cerrno>

namespace recodio
{

PageConversion::Outcome
PageConversion::run(const QString& path, PageSaver* saver,
                    const std::function<void(const PageReader::Stamp&, const QByteArray&)>& save)
{
    const PageReader::Page page = PageReader::read(path);
    Outcome outcome;
    if (!page.steady) {
        outcome.changing = true;
        return outcome;
    }
    // A big page is decided as every page is and written in pieces; only bytes that turn out
    // not to be code page 932 send it on to the careful road, as they send a small one.
    if (saver && page.bytes.size() >= PageStream::kLargePage) {
        if (std::optional<RewritePlan> plan = CharsetRewrite::cp932Plan(page.bytes)) {
            const PageSaver::Streamed streamed = saver->stageStream(path, page.stamp, [&](int out) {
                switch (PageStream::write(page.bytes, *plan, out)) {
                case PageStream::Outcome::Written:
                    return true;
                case PageStream::Outcome::NotCp932:
                    errno = 0;
                    return false;
                case PageStream::Outcome::Failed:
                    if (errno == 0)
                        errno = EIO;
                    return false;
                }
                return false;
            });
            // A change during the writing shows at the end of the batch, which then keeps the
            // page. Otherwise the page goes the whole-page road, the saver taking it whole.
            if (streamed == PageSaver::Streamed::Staged) {
                outcome.plan = std::move(*plan);
                return outcome;
            }
        }
    }
    outcome.plan = CharsetRewrite::convert(page.bytes);
    if (outcome.plan.rewrites() && save) {
        save(page.stamp, outcome.plan.saved);
        outcome.plan.saved.clear();
    }
    return outcome;
}

} // namespace recodio
