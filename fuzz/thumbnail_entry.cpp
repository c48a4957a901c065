// SPDX-License-Identifier: GPL-3.0-or-later
// Entries of the desktop's thumbnail cache, which any program may write: an entry is decoded
// only when its chunks are whole and its header within the store's size, so a decode never
// takes more than a few hundred kilobytes (the run's malloc limit catches more).
#include "fuzz/FuzzSupport.h"
#include "launcher/imaging/PictureVetting.h"
#include "launcher/imaging/ThumbnailStore.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray png = fuzz::bytesOf(data, size);
    const gallerio::PngLayout layout = gallerio::pngLayout(png);
    const QByteArray uri = layout.texts.value("Thumb::URI");
    const QByteArray mtime = layout.texts.value("Thumb::MTime");
    if (!gallerio::ThumbnailStore::isCurrentEntry(png, uri, mtime, 256))
        return 0;
    const QImage image = QImage::fromData(png, "png");
    fuzz::expect(image.isNull() || (image.width() <= 256 && image.height() <= 256),
                 "an entry given out is within the store's size");
    return 0;
}
