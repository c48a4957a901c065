// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/DiaryDays.h"

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/PathNames.h"

#include <QSet>

namespace gallerio
{

DiaryDays::DiaryDays(const platform::FileSystem& files, MemoPaths::DateText dateText)
    : m_files(files), m_paths(std::move(dateText))
{
}

bool DiaryDays::update(const QString& folder, int year, int month)
{
    QList<QDate> days;
    const QDate first(year, month, 1);
    if (!folder.isEmpty() && first.isValid()) {
        // One listing of the folder rather than four looks per day: each look resolves the
        // whole path again, some 1,500 file system calls for a month.
        QSet<QString> names;
        try {
            const QStringList suffixes = {".txt", ".jpeg", ".jpg", ".bmp"};
            for (const QString& name : m_files.listFiles(m_files.resolve(folder), suffixes))
                names.insert(platform::replaceExtension(name, QString()).toCaseFolded());
        } catch (const platform::FileError&) {
            // A folder that cannot be listed (gone, no permission) marks no day: the marks only
            // help to find a memo, and the memo itself is read on its own road.
        }
        for (QDate day = first; day.month() == month; day = day.addDays(1)) {
            const QString memo = m_paths.dateMemoName(day).mid(1); // without the separator
            if (names.contains(platform::replaceExtension(memo, QString()).toCaseFolded()))
                days << day;
        }
    }
    m_previous = m_days;
    m_days = days;
    return m_days != m_previous;
}

} // namespace gallerio
