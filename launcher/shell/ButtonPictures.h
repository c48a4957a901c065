// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>

#include <functional>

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

// An icon whose picture is drawn when it is first painted rather than when the button is made,
// so that the main window is mapped before its pictures are drawn. Other states than the normal
// one (disabled, active) are derived from it by the style, as for any icon.
QIcon drawnIcon(std::function<QPixmap()> draw);

} // namespace gallerio
