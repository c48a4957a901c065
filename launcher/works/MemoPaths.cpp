// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/MemoPaths.h"

#include "launcher/works/Chikan.h"
#include "launcher/works/MemoState.h"
#include "platform/Clock.h"
#include "platform/PathNames.h"

#include <QDir>

namespace gallerio
{

// Builds memo and picture paths by joining text alone; no file is touched here. Day names pass
// through the date text function, which this constructor binds to the clock by reference, so the
// clock must outlive this object and its copies.
MemoPaths::MemoPaths(const platform::Clock& clock)
    : m_dateText([&clock](const QDate& date) { return dateTextOf(clock, date); })
{
}

QString MemoPaths::dateTextOf(const platform::Clock& clock, const QDate& date)
{
    // A slash left in the date would split the file name into folders: 2024/05/01 becomes
    // 2024_05_01.
    return Chikan(clock.shortDate(date), QStringLiteral("/"), QStringLiteral("_"));
}

QString MemoPaths::dateMemoName(const QDate& date) const
{
    return QDir::separator() + dateText(date) + QStringLiteral(".txt");
}

QString MemoPaths::workMemoName(const QString& item)
{
    return QDir::separator() + platform::replaceExtension(item, QStringLiteral(".txt"));
}

QString MemoPaths::workPath(const QString& folder, const QString& item)
{
    return folder + QDir::separator() + item;
}

QString MemoPaths::workMemo(const QString& folder, const QString& item)
{
    return platform::replaceExtension(workPath(folder, item), QStringLiteral(".txt"));
}

QString MemoPaths::capturePicture(const QString& folder, const QString& item)
{
    return platform::replaceExtension(workPath(folder, item), QStringLiteral(".jpeg"));
}

QString MemoPaths::saveTarget(const MemoState& state, const QString& folder)
{
    // No separator is added, since MNOW and DNOW already begin with one.
    const QString SF = folder + (state.isDateMemo() ? state.DNOW : state.MNOW);
    if (SF.isEmpty())
        return {};
    return platform::replaceExtension(SF, QStringLiteral(".txt"));
}

} // namespace gallerio
