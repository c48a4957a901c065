// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace gallerio
{

// Turns a date text into a piece of a file name: S cut before its first blank, every character
// equal to S1 replaced by S2. S1 matches only when it is exactly one character long.
QString Chikan(const QString& S, const QString& S1, const QString& S2);

} // namespace gallerio
