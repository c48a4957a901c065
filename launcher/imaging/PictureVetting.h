// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/FileReadView.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <optional>

namespace gallerio
{

// The checks a picture file passes before any decoder sees it, shared by every reader of
// pictures off the window's thread: a regular file within FileSystem::kDefaultReadLimit whose
// header names a picture of at most kMaxPicturePixels. A pipe, a device, a truncated header or
// a picture bomb fails them at the cost of an open and a few small reads.
bool fitForDecoder(const platform::FileReadView::Reader& file, const QString& path);
bool fitForDecoder(const platform::FileReadView& view, const QString& path);

// What the chunks of PNG bytes tell before any decoder sees them. whole: the header chunk comes
// first, every chunk lies inside the bytes, and pixels and the end chunk follow; width and
// height: the header's; texts: the tEXt chunks before the pixels.
struct PngLayout {
    bool whole = false;
    qint64 width = 0;
    qint64 height = 0;
    QHash<QByteArray, QByteArray> texts;
};
PngLayout pngLayout(const QByteArray& png);

// The whole content of an open file, read in pieces with a look at *cancelled between them.
// The stamp it was read under; nullopt when the read failed, was cancelled, or the file changed
// while it was read (its bytes are then of no one version).
std::optional<platform::FileStamp> readWhole(const platform::FileReadView::Reader& file,
                                             QByteArray& data,
                                             const std::atomic_bool* cancelled = nullptr);

} // namespace gallerio
