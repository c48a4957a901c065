// SPDX-License-Identifier: GPL-3.0-or-later
// Names of works as they come from a folder (any program may have made them) and the texts a
// pupil types into the search: folding is stable, the list's order is a strict order, and names
// beginning with "_" stay out of the list.
#include "fuzz/FuzzSupport.h"
#include "launcher/works/WorkSearch.h"
#include "launcher/works/WorksFolderReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [first, second] = fuzz::twoParts(fuzz::bytesOf(data, size));
    const QString a = QString::fromUtf8(first);
    const QString b = QString::fromUtf8(second);
    const QString folded = gallerio::WorkSearch::fold(a);
    fuzz::expect(gallerio::WorkSearch::fold(folded) == folded, "folding twice changes nothing");
    fuzz::expect(!gallerio::workNameLess(a, a), "no name comes before itself");
    fuzz::expect(!(gallerio::workNameLess(a, b) && gallerio::workNameLess(b, a)),
                 "two names are in one order");
    const QStringList items = gallerio::worksListItems({a, b});
    for (const QString& item : items)
        fuzz::expect(!item.startsWith(u'_'), "a name beginning with _ is not listed");
    return 0;
}
