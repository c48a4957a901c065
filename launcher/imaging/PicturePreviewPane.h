// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QFileDialog;
class QImage;
class QString;

namespace gallerio
{

// Adds the picture preview pane of the picture dialogs to Qt's own file dialog: the file under
// the cursor shown reduced to fit 200 × 200.
void addPicturePreviewPane(QFileDialog* dialog);

// The save dialog's pane: the picture being saved, reduced to fit 200 × 200, whatever file is
// under the cursor.
void addPicturePreviewPane(QFileDialog* dialog, const QImage& saved);

// Sizes the dialog and the columns of its detail view for their texts (sizes, types, dates and
// the address of folder), within the screen.
void fitFileDialogToContent(QFileDialog* dialog, const QString& folder);

} // namespace gallerio
