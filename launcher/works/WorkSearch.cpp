// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/WorkSearch.h"

#include "launcher/works/MemoFile.h"
#include "launcher/works/MemoPaths.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"

#include <QSet>

namespace gallerio
{

namespace
{

// Katakana that have a hiragana twin lie 0x60 above it; ヽ and ヾ too.
QChar hiraganaOf(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 0x30A1 && u <= 0x30F6) || u == 0x30FD || u == 0x30FE)
        return QChar(static_cast<char16_t>(u - 0x60));
    return c;
}

} // namespace

QString WorkSearch::fold(const QString& text)
{
    // NFKC joins a half-width katakana with its half-width sound mark (ｶﾞ gives ガ).
    QString folded = text.normalized(QString::NormalizationForm_KC);
    for (QChar& c : folded)
        c = hiraganaOf(c);
    return folded.toCaseFolded();
}

bool WorkSearch::isBlank(const QString& query)
{
    return fold(query).trimmed().isEmpty();
}

QString WorkSearch::readFolded(const platform::FileSystem& files, const QString& item) const
{
    QString memo;
    const QString path = MemoPaths::workMemo(m_folder, item);
    if (files.fileExists(path)) {
        try {
            // As the selection shows it: UTF-8, else what the detecting reader finds.
            std::optional<QString> text = readMemoUtf8(files, path);
            memo = text ? *text : readMemoDetecting(files, path);
        } catch (const platform::FileError&) {
            // An unreadable memo is searched by the work's name alone.
        }
    }
    return fold(platform::replaceExtension(item, QString())) + QChar(u'\n') + fold(memo);
}

void WorkSearch::load(const platform::FileSystem& files, const QString& folder,
                      const QStringList& items)
{
    // The works state asks at each keystroke; the same shared list needs no second look.
    if (m_loaded && m_folder == folder && m_loadedItems.constData() == items.constData() &&
        m_loadedItems.size() == items.size())
        return;
    forgetLastFilter();
    if (!m_loaded || m_folder != folder) {
        m_texts.clear();
        m_folder = folder;
        m_loaded = true;
    }
    QSet<QString> listed;
    listed.reserve(items.size());
    for (const QString& item : items) {
        listed.insert(item);
        if (!m_texts.contains(item))
            m_texts.insert(item, readFolded(files, item));
    }
    for (auto it = m_texts.begin(); it != m_texts.end();) {
        if (listed.contains(it.key()))
            ++it;
        else
            it = m_texts.erase(it);
    }
    m_loadedItems = items;
}

void WorkSearch::clear()
{
    forgetLastFilter();
    m_loadedItems = QStringList();
    m_texts.clear();
    m_folder.clear();
    m_loaded = false;
}

void WorkSearch::memoChanged(const platform::FileSystem& files, const QString& memoPath)
{
    if (!m_loaded)
        return;
    forgetLastFilter();
    // The memo of B.mwx is B.txt, whatever the letter case of the work file's extension.
    for (auto it = m_texts.begin(); it != m_texts.end(); ++it) {
        if (MemoPaths::workMemo(m_folder, it.key()) == memoPath)
            it.value() = readFolded(files, it.key());
    }
}

QStringList WorkSearch::filter(const QStringList& items, const QString& query) const
{
    const QString needle = fold(query).trimmed();
    if (needle.isEmpty())
        return items;
    // Typing on only narrows: the matches of "かめ" lie among those of "か". The same items are
    // the same shared list, so the test costs nothing.
    const bool narrowing = !m_lastItems.isEmpty() && m_lastItems.constData() == items.constData() &&
                           m_lastItems.size() == items.size() && needle.contains(m_lastNeedle);
    const QStringList& among = narrowing ? m_lastFound : items;
    QStringList found;
    for (const QString& item : among) {
        const auto it = m_texts.constFind(item);
        const bool hit = it != m_texts.constEnd()
                             ? it.value().contains(needle)
                             : fold(platform::replaceExtension(item, QString())).contains(needle);
        if (hit)
            found << item;
    }
    m_lastItems = items;
    m_lastNeedle = needle;
    m_lastFound = found;
    return found;
}

} // namespace gallerio
