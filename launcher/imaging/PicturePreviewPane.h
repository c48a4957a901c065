#pragma once

class QFileDialog;
class QImage;

namespace gallerio
{

// Adds the picture preview pane of the picture dialogs to Qt's own file dialog: the file under
// the cursor shown reduced to fit 200 × 200.
void addPicturePreviewPane(QFileDialog* dialog);

// The save dialog's pane: the picture being saved, reduced to fit 200 × 200, whatever file is
// under the cursor.
void addPicturePreviewPane(QFileDialog* dialog, const QImage& saved);

} // namespace gallerio
