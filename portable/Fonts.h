// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;

namespace portable
{

// The forms name Windows fonts; map them to the IPA fonts, which share their metrics.
void registerFontSubstitutions();

// Qt's own dialogs in Japanese (qtbase_ja). Returns false when the translation is missing.
bool installJapaneseTranslation(QCoreApplication& app);

} // namespace portable
