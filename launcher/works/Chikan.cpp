// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/Chikan.h"

namespace gallerio
{

// Cuts a text at its first blank, then swaps one character: "2024/05/06 12:30" with "/" and "-"
// gives "2024-05-06"; an empty or longer S1 leaves just the cut.
QString Chikan(const QString& S, const QString& S1, const QString& S2)
{
    const qsizetype blank = S.indexOf(QChar(' '));
    const QString cut = blank >= 0 ? S.left(blank) : S;
    if (S1.size() != 1)
        return cut;
    QString result;
    result.reserve(cut.size());
    for (QChar c : cut) {
        if (c == S1[0])
            result += S2;
        else
            result += c;
    }
    return result;
}

} // namespace gallerio
