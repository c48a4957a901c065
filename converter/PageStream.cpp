// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PageStream.h"

#include "converter/Utf8DocumentWriter.h"
#include "platform/PosixIo.h"

namespace recodio
{

// Writes a page's UTF-8 form to the descriptor out as the converter produces it, passing each
// piece straight to writeAll() so that no whole copy is built here. The plan's spans go along
// unchanged, and the converter's result becomes an Outcome.
PageStream::Outcome PageStream::write(const QByteArray& bytes, const RewritePlan& plan, int out,
                                      qsizetype piece)
{
    const Utf8DocumentWriter::Streamed streamed = Utf8DocumentWriter::streamFromCp932(
        bytes, plan.spans, piece, [out](QByteArrayView written) {
            return platform::posix_io::writeAll(out, written.constData(), written.size());
        });
    // No default, so a compiler can warn when Streamed gains a value.
    switch (streamed) {
    case Utf8DocumentWriter::Streamed::Written:
        return Outcome::Written;
    case Utf8DocumentWriter::Streamed::NotCp932:
        return Outcome::NotCp932;
    case Utf8DocumentWriter::Streamed::Failed:
        break;
    }
    return Outcome::Failed;
}

} // namespace recodio
