// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/SaveFilter.h"

namespace gallerio
{

// Splits the filter at the bars into pairs of description and patterns and turns each pair into
// one Qt filter, its patterns joined by spaces.
QStringList qtNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // A last description without patterns is dropped: "a|*.x|b" gives only "a (*.x)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString p = pattern.trimmed();
            // On Linux "*.*" would skip names without a dot.
            patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
        }
        result << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return result;
}

} // namespace gallerio
