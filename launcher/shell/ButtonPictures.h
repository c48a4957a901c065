#pragma once

#include <QPixmap>

namespace gallerio
{

// The 32 × 32 pictures of the bar's buttons and the notice window, drawn at run time.
enum class ButtonPicture {
    SharedWorks,
    MyWorks,
    CopyWorks,
    Open,
    NewWork,
    Folder,
    KanjiMenu,
    HiraganaMenu,
    ScreenSave,
    Notice,
    AppIcon,
};

QPixmap buttonPicture(ButtonPicture which);

} // namespace gallerio
