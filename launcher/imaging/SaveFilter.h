// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace gallerio
{

// A dialog filter of "description|patterns|description|patterns" (patterns separated by ";")
// as Qt's name filters "description (patterns)". "*.*" means every file, as on Windows.
QStringList qtNameFilters(const QString& filter);

} // namespace gallerio
