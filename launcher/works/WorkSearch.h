// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// Finds works of the folder shown by their names and by what was written in their memos. Texts
// are folded before they are compared, so that a pupil who types "かめ" also finds "カメ", "ｶﾒ"
// and "ｶﾒ" typed by a teacher with half-width keys, and "abc" finds "ＡＢＣ".
//
// Memos are read once per folder (on the first search there) and kept up to date by memoChanged
// as memos are saved; works that come and go are read or dropped when the list changes.
class WorkSearch
{
public:
    // Compatibility forms (full-width letters, half-width katakana with their sound marks) made
    // ordinary, katakana made hiragana, then letter case folded.
    static QString fold(const QString& text);
    // True when query folds to blanks: it finds every work, so it filters nothing.
    static bool isBlank(const QString& query);

    // Reads the memos of items (works list items of folder) that are not read yet, and forgets
    // those of works no longer listed. Another folder than the last starts afresh.
    void load(const platform::FileSystem& files, const QString& folder, const QStringList& items);
    bool isLoaded(const QString& folder) const { return m_loaded && m_folder == folder; }
    // Forgets every memo read (a folder switch, a memo written by another program).
    void clear();

    // The memo file memoPath was written or deleted: its works are read again. Ignored when it
    // does not lie in the folder loaded.
    void memoChanged(const platform::FileSystem& files, const QString& memoPath);

    // The items whose name or memo contains query, both folded, in the order of items. A query
    // that folds to blanks keeps every item. Items not loaded are matched by their name alone.
    // A query typed on from the last one (same items) looks only among the last matches.
    QStringList filter(const QStringList& items, const QString& query) const;

private:
    QString readFolded(const platform::FileSystem& files, const QString& item) const;
    void forgetLastFilter() const { m_lastItems = QStringList(); }

    QString m_folder;
    bool m_loaded = false;
    // item -> folded name, a line break, folded memo
    QHash<QString, QString> m_texts;
    QStringList m_loadedItems; // the items of the last load
    // The last filter's items, folded query and matches.
    mutable QStringList m_lastItems;
    mutable QString m_lastNeedle;
    mutable QStringList m_lastFound;
};

} // namespace gallerio
