// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCache>
#include <QImage>
#include <QString>

#include <optional>

namespace gallerio
{

// Decoded pictures by file version: the key is a file's stamp key (platform::FileStamp::key),
// so a file replaced or rewritten is never answered with its old picture. A null image is kept
// too, for a file that gives no picture. At most budget bytes of pixels are kept, the least
// recently used dropped first. Used on one thread (the window's).
class PictureCache
{
public:
    explicit PictureCache(qint64 budgetBytes);

    // Marks it used (the cache's order is its only state a look changes).
    std::optional<QImage> find(const QString& key) const;
    // Whether key is kept, without marking it used.
    bool contains(const QString& key) const { return m_entries.contains(key); }
    void store(const QString& key, const QImage& image);
    void remove(const QString& key) { m_entries.remove(key); }
    void clear() { m_entries.clear(); }

    qint64 bytes() const { return m_entries.totalCost(); }
    qint64 budget() const { return m_entries.maxCost(); }
    int count() const { return int(m_entries.count()); }

    // What one picture counts against the budget.
    static qint64 costOf(const QImage& image);

private:
    QCache<QString, QImage> m_entries;
};

} // namespace gallerio
