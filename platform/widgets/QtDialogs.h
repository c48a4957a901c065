// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/Dialogs.h"

#include <QStringList>

class QFileDialog;

namespace platform
{

// The side bar of our file dialogs: the places (full paths) that exist, in their order.
void setSideBarPlaces(QFileDialog* dialog, const QStringList& places);

// Message boxes with the Japanese standard titles and button texts.
class QtDialogs : public Dialogs
{
public:
    bool confirm(QWidget* parent, const QString& text) override;
    void error(QWidget* parent, const QString& text) override;
    void errorYes(QWidget* parent, const QString& text) override;
};

} // namespace platform
