#include "launcher/works/DiaryDays.h"

#include "platform/FileSystem.h"
#include "platform/PathNames.h"

namespace gallerio
{

DiaryDays::DiaryDays(const platform::FileSystem& files, MemoPaths::DateText dateText)
    : m_files(files), m_paths(std::move(dateText))
{
}

bool DiaryDays::hasDiary(const QString& folder, const QDate& day) const
{
    // The day's picture has its memo's base name.
    const QString memo = folder + m_paths.dateMemoName(day);
    for (const char* ext : {".txt", ".jpeg", ".jpg", ".bmp"}) {
        if (m_files.fileExists(platform::replaceExtension(memo, QLatin1String(ext))))
            return true;
    }
    return false;
}

bool DiaryDays::update(const QString& folder, int year, int month)
{
    QList<QDate> days;
    const QDate first(year, month, 1);
    if (!folder.isEmpty() && first.isValid()) {
        for (QDate day = first; day.month() == month; day = day.addDays(1)) {
            if (hasDiary(folder, day))
                days << day;
        }
    }
    m_previous = m_days;
    m_days = days;
    return m_days != m_previous;
}

} // namespace gallerio
