// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileSystem.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace gallerio
{

enum class RegionFormat { None, Bmp, Jpeg };

// By the path's extension without regard to case: ".bmp", ".jpg"/".jpeg", or nothing to save.
RegionFormat regionFormatOf(const QString& path);

// A 24-bit BMP: 14-byte file header, 40-byte information header, uncompressed rows bottom-up,
// each padded to four bytes.
QByteArray encodeBmp24(const QImage& image);

// A baseline JPEG from libjpeg's default settings apart from the quality. Throws
// std::runtime_error when libjpeg fails.
QByteArray encodeJpeg(const QImage& image, int quality = 100);

// Saves a captured region by its path's extension. The picture is encoded in memory first and
// the file replaced through writeFile, so a failed save leaves an old picture whole. A BMP that
// cannot be written is dropped silently; a JPEG that cannot be written throws (FileError).
// Returns whether a file was written.
bool saveRegion(platform::FileSystem& files, const QString& path, const QImage& region);

} // namespace gallerio
