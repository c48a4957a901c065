// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace gallerio
{

// Whole-picture decoding of the library pictures and previews. The kind is named by the file
// name's last extension, as the file list's mask admits it: ".jpeg"/".jpg" are JPEG (libjpeg),
// ".bmp" is BMP (Qt's reader); letter case does not matter.
class PictureDecoder
{
public:
    enum class Kind { Jpeg, Bmp, Other };
    static Kind kindOf(const QString& fileName);

    // Full-size decode into QImage::Format_BGR888. path names the file in error messages.
    // Throws platform::FileError for damaged, unreadable or oversized pictures.
    static QImage decodeFullSize(const QByteArray& data, Kind kind, const QString& path);

    // Qt's BMP reader, after a look at the header's size. Any format Qt reads BMPs into.
    static QImage readBmp(const QByteArray& data, const QString& path);

    // The message of a picture that is damaged or no picture at all.
    static QString damagedMessage(const QString& path);
    // The message of a picture above kMaxPicturePixels.
    static QString tooLargeMessage(const QString& path);
};

} // namespace gallerio
