// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace gallerio
{

// MicroWorlds EX shows kanji menus when "Kanji" (this case) stands anywhere in MWEx.ini.
inline bool menuIsKanji(const QString& text)
{
    return text.contains(QStringLiteral("Kanji"));
}

inline const QString kKanjiWord = QStringLiteral("Kanji");
inline const QString kHiraganaWord = QStringLiteral("Hiragana");

} // namespace gallerio
