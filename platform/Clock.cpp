// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clock.h"

#include <QLocale>

namespace platform
{

QDate SystemClock::today() const
{
    // The local date, not UTC.
    return QDate::currentDate();
}

QString SystemClock::shortDate(const QDate& date) const
{
    // QLocale::system() ignores a default locale set by the program; an invalid date gives an
    // empty string.
    return QLocale::system().toString(date, QLocale::ShortFormat);
}

} // namespace platform
