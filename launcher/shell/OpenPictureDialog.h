// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QFileDialog;
class QWidget;

namespace gallerio
{

// The folder command's file dialog: Qt's own dialog (so that it is centred and translated), in
// folder, several files at once, the works filters; its side bar lists places (the works folders
// and the desktop) where they exist. Returns the chosen full paths.
QStringList runOpenPictureDialog(QWidget* parent, const QString& folder,
                                 const QStringList& places = {});
// The same dialog, configured but not shown; the caller owns it.
QFileDialog* createOpenPictureDialog(QWidget* parent, const QString& folder,
                                     const QStringList& places = {});

inline const QString kOpenPictureFilter = QStringLiteral(
    "全てのファイル|*.*|マイクロワールドの作品 (*.mw*)|*.mw*|メモ(*.txt)|*.txt|画像(JPEG)|*.jpeg|"
    "画像(BMP)|*.bmp");

} // namespace gallerio
