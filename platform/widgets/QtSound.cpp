#include "platform/widgets/QtSound.h"

#include <QApplication>

namespace platform
{

void QtSound::beep(SoundKind)
{
    QApplication::beep();
}

} // namespace platform
