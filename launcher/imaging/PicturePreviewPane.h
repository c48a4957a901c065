#pragma once

class QFileDialog;

namespace gallerio
{

// Adds the picture preview pane of the picture dialogs to Qt's own file dialog: the file under
// the cursor shown reduced to fit 200 × 200.
void addPicturePreviewPane(QFileDialog* dialog);

} // namespace gallerio
