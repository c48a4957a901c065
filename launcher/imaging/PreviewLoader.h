#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// The preview picture of a work or a date memo: the picture beside ownerPath with the same base
// name and one of the extensions ".BMP", ".bmp", ".JPG", ".jpeg", ".JPEG", ".jpeg" (names matched
// without regard to case). Of the candidates that exist and load, the last in that order wins;
// a damaged one is passed over silently. Returns a Format_RGB32 picture stretched to pane (not
// keeping proportions, as the preview pane shows it), or unscaled beyond the JPEG reduction when
// pane is empty; a null image when no candidate loads. JPEGs are decoded reduced (1/2, 1/4 or
// 1/8) as far as the result still covers pane.
QImage loadPreview(const platform::FileSystem& fs, const QString& ownerPath,
                   QSize pane = QSize(398, 291));

} // namespace gallerio
