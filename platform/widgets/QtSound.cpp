// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/widgets/QtSound.h"

#include <QApplication>

namespace platform
{

void QtSound::beep(SoundKind)
{
    QApplication::beep();
}

} // namespace platform
