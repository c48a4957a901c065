// SPDX-License-Identifier: GPL-3.0-or-later
// The copy's Windows wildcards against a plain recursive matcher.
#include "fuzz/FuzzSupport.h"
#include "platform/widgets/FileCopier.h"

#include <vector>

namespace
{

// Which prefixes of the name each prefix of the pattern matches, row by row.
bool reference(QStringView name, QStringView pattern)
{
    std::vector<char> row(size_t(name.size()) + 1, 0);
    row[0] = 1;
    for (const QChar p : pattern) {
        std::vector<char> next(row.size(), 0);
        for (size_t i = 0; i < row.size(); ++i) {
            if (p == u'*')
                next[i] = row[i] || (i > 0 && next[i - 1]);
            else if (i > 0 && row[i - 1] && (p == u'?' || p == name[qsizetype(i) - 1]))
                next[i] = 1;
        }
        row = std::move(next);
    }
    return row.back() != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto [nameBytes, patternBytes] = fuzz::twoParts(fuzz::bytesOf(data, size));
    const QString name = QString::fromUtf8(nameBytes.left(40));
    const QString pattern = QString::fromUtf8(patternBytes.left(24));
    const bool ours = platform::FileCopier::matchesPattern(name, pattern);
    fuzz::expect(ours == reference(name.toCaseFolded(), pattern.toCaseFolded()),
                 "the wildcard matches as the reference does");
    return 0;
}
