// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCache>
#include <QImage>
#include <QString>

#include <algorithm>
#include <optional>

namespace gallerio
{

// Pictures by key within a budget of bytes, the least recently used dropped first. The decoded
// pictures are kept by file version (the key is platform::FileStamp::key), so a file replaced or
// rewritten is never answered with its old picture; a null picture is kept too, for a file that
// gives none. Used on one thread (the window's). Picture is QImage, or QPixmap for the copies a
// view keeps in the screen's pixels.
template <typename Picture> class PictureCacheOf
{
public:
    explicit PictureCacheOf(qint64 budgetBytes) : m_entries(clamped(budgetBytes)) {}

    // Marks it used (the order of use is the only state a look changes).
    std::optional<Picture> find(const QString& key) const
    {
        if (key.isEmpty())
            return std::nullopt;
        const Picture* kept = m_entries.object(key);
        if (!kept)
            return std::nullopt;
        return *kept;
    }
    // Whether key is kept, without marking it used.
    bool contains(const QString& key) const { return m_entries.contains(key); }
    // A picture above the whole budget is not kept.
    void store(const QString& key, const Picture& picture)
    {
        if (!key.isEmpty())
            m_entries.insert(key, new Picture(picture), costOf(picture));
    }
    void remove(const QString& key) { m_entries.remove(key); }
    void clear() { m_entries.clear(); }
    void setBudget(qint64 budgetBytes) { m_entries.setMaxCost(clamped(budgetBytes)); }

    qint64 bytes() const { return m_entries.totalCost(); }
    qint64 budget() const { return m_entries.maxCost(); }
    int count() const { return int(m_entries.count()); }

    // What one picture counts against the budget: its pixels and what an entry costs beside them
    // (its key, the picture's header), so that entries without pixels are bounded too.
    static qint64 costOf(const Picture& picture)
    {
        return qint64(picture.width()) * picture.height() * std::max(picture.depth(), 1) / 8 +
               kEntryOverhead;
    }
    static constexpr qint64 kEntryOverhead = 256;

private:
    static qsizetype clamped(qint64 budget) { return qsizetype(std::max(budget, kEntryOverhead)); }

    QCache<QString, Picture> m_entries;
};

using PictureCache = PictureCacheOf<QImage>;

} // namespace gallerio
