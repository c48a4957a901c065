// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter text of a start request: a quoted path is split back to that path alone, and
// any text splits without a crash.
#include "fuzz/FuzzSupport.h"
#include "launcher/works/StartRequests.h"
#include "platform/RealShell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(fuzz::bytesOf(data, size));
    (void)platform::RealShell::splitParameters(text);
    if (!text.contains(QChar(0)))
        fuzz::expect(platform::RealShell::splitParameters(gallerio::quoteArgument(text)) ==
                         QStringList{text},
                     "a quoted path is one argument, the path");
    return 0;
}
