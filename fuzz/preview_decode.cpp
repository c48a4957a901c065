// SPDX-License-Identifier: GPL-3.0-or-later
// A work's preview and its picture-view tile from any bytes under a picture's name: stretched to
// the pane, or fitted within the tile's edge, or refused with an error.
#include "fuzz/FuzzSupport.h"
#include "launcher/imaging/PreviewLoader.h"
#include "platform/FileError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    // The first bytes pick the name's kind and the sizes, as the window and the grid give them.
    const QString path = (data[0] & 1) ? QStringLiteral("/w/a.JPG") : QStringLiteral("/w/a.bmp");
    const QSize pane(1 + data[1] % 400, 1 + data[2] % 300);
    const int edge = 16 + data[1] % 240;
    const QByteArray bytes = fuzz::bytesOf(data + 3, size - 3);
    try {
        const QImage preview = gallerio::decodePreview(bytes, path, pane);
        fuzz::expect(preview.isNull() || preview.size() == pane, "a preview fills the pane");
    } catch (const platform::FileError&) {
    }
    try {
        const QImage tile = gallerio::decodeTile(bytes, path, edge);
        fuzz::expect(tile.isNull() || (tile.width() <= edge && tile.height() <= edge),
                     "a tile fits its edge");
    } catch (const platform::FileError&) {
    }
    return 0;
}
