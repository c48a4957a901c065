// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PictureCache.h"

#include <algorithm>

namespace gallerio
{

namespace
{
// What an entry costs beyond its pixels (its key, the image's header), so that entries without
// pixels are bounded too.
constexpr qint64 kEntryOverhead = 256;
} // namespace

PictureCache::PictureCache(qint64 budgetBytes)
    : m_entries(std::max<qsizetype>(qsizetype(budgetBytes), kEntryOverhead))
{
}

qint64 PictureCache::costOf(const QImage& image)
{
    return image.sizeInBytes() + kEntryOverhead;
}

std::optional<QImage> PictureCache::find(const QString& key) const
{
    if (key.isEmpty())
        return std::nullopt;
    const QImage* kept = m_entries.object(key);
    if (!kept)
        return std::nullopt;
    return *kept;
}

void PictureCache::store(const QString& key, const QImage& image)
{
    if (key.isEmpty())
        return;
    // QCache refuses (and frees) what costs more than its whole budget.
    m_entries.insert(key, new QImage(image), costOf(image));
}

} // namespace gallerio
