// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/works/MemoPaths.h"

#include <QDate>
#include <QList>
#include <QString>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// The days of the month shown in the calendar that have a date memo (D + ".txt") or a day
// picture (D + ".jpeg", ".jpg" or ".bmp", any letter case) in the folder shown, named as MemoPaths
// names them.
class DiaryDays
{
public:
    DiaryDays(const platform::FileSystem& files, MemoPaths::DateText dateText);

    // Looks again at the days of year/month in folder; true when the marked days changed.
    bool update(const QString& folder, int year, int month);

    // The marked days, in date order, and those that were marked before the last update.
    const QList<QDate>& days() const { return m_days; }
    const QList<QDate>& previousDays() const { return m_previous; }

private:
    const platform::FileSystem& m_files;
    MemoPaths m_paths;
    QList<QDate> m_days;
    QList<QDate> m_previous;
};

} // namespace gallerio
