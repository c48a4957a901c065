// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

namespace platform
{

// The platform's message dialog with its Japanese standard texts.
class Dialogs
{
public:
    virtual ~Dialogs() = default;
    // mtConfirmation with OK and Cancel, titled "確認"; true for OK.
    virtual bool confirm(QWidget* parent, const QString& text) = 0;
    // mtError with OK, titled "エラー" (the default error handler's box).
    virtual void error(QWidget* parent, const QString& text) = 0;
    // mtError with the single button "はい(&Y)".
    virtual void errorYes(QWidget* parent, const QString& text) = 0;
};

} // namespace platform
