#pragma once

#include "platform/Dialogs.h"

namespace platform
{

// Message boxes with the Japanese standard titles and button texts.
class QtDialogs : public Dialogs
{
public:
    bool confirm(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    void errorYes(QWidget* parent, const QString& text) override;
};

} // namespace platform
