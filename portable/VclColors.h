// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>

namespace portable
{

// The VCL colour names of the forms, with the values of a default Windows theme.
namespace vcl
{
inline const QColor clNavy(0, 0, 128);
inline const QColor clBlue(0, 0, 255);
inline const QColor clBlack(0, 0, 0);
inline const QColor clWhite(255, 255, 255);
inline const QColor clYellow(255, 255, 0);
inline const QColor clSilver(192, 192, 192);
inline const QColor clTeal(0, 128, 128);
inline const QColor clCream(255, 251, 240);
inline const QColor cl3DLight(227, 227, 227);
inline const QColor clMenu(240, 240, 240);
inline const QColor clBtnFace(240, 240, 240);
inline const QColor clActiveCaption(153, 180, 209);
inline const QColor clWindowText(0, 0, 0);
} // namespace vcl

} // namespace portable
