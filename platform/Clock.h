// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QString>

namespace platform
{

// Today's date and the system's short date format.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDate today() const = 0;
    // The date as the system writes it (short date format, no time part).
    virtual QString shortDate(const QDate& date) const = 0;
};

class SystemClock : public Clock
{
public:
    QDate today() const override;
    QString shortDate(const QDate& date) const override;
};

} // namespace platform
