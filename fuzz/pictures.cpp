// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the libraries and previews, through the vetting they pass first and the decoder:
// a picture the vetting lets through decodes or is refused with an error, never with more memory
// than its header allows (the run's malloc limit catches that), and a tile is 50 x 36.
#include "fuzz/FuzzSupport.h"
#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/PictureLibrary.h"
#include "launcher/imaging/PictureVetting.h"
#include "platform/FileError.h"
#include "platform/FileReadView.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using gallerio::PictureDecoder;
    if (size < 1)
        return 0;
    // The first byte picks the kind, as a name's extension does.
    const QString path = (data[0] & 1) ? QStringLiteral("/p/a.jpg") : QStringLiteral("/p/a.bmp");
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    platform::MemoryFileReadView view;
    view.put(path, bytes);
    if (!gallerio::fitForDecoder(view, path))
        return 0;
    try {
        const QImage image =
            PictureDecoder::decodeFullSize(bytes, PictureDecoder::kindOf(path), path);
        fuzz::expect(!image.isNull(), "a decoded picture has pixels");
    } catch (const platform::FileError&) {
    }
    std::vector<std::uint8_t> rows;
    try {
        const QImage tile = gallerio::PictureLibrary::tileOf(bytes, path, rows);
        fuzz::expect(tile.size() == QSize(gallerio::PictureLibrary::kTileWidth,
                                          gallerio::PictureLibrary::kTileHeight),
                     "a tile is 50 x 36");
    } catch (const platform::FileError&) {
    }
    return 0;
}
