// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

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

// The candidates of ownerPath that exist, as resolved paths, each once, the one that wins first.
QStringList previewCandidates(const platform::FileSystem& fs, const QString& ownerPath);
// The same rule over another lookup: existing gives the resolved path of the regular file
// (or link to one) that a path names without regard to case, or an empty text.
QStringList previewCandidates(const QString& ownerPath,
                              const std::function<QString(const QString&)>& existing);

// The rule by which every reader of an owner's picture (the pane, its cache and worker, the
// picture view's tiles) walks its candidates: in the order previewCandidates() gives them, the
// first that gives a picture wins, and one that gives none (damaged, no picture, unreadable) is
// passed over, as the picture it would have replaced may still show. tryOne gives a candidate's
// picture, a null image for none, or nullopt when the walk is abandoned (cancelled), which then
// gives nullopt; a platform::FileError from it is a damaged candidate.
std::optional<QImage>
firstPicture(const QStringList& candidates,
             const std::function<std::optional<QImage>(const QString& path)>& tryOne);

// The reduction, in eighths, at which libjpeg decodes a JPEG of picture's size so that the result
// still covers cover: 8 (none) where cover is empty or nothing less covers it.
int jpegEighthsCovering(QSize picture, QSize cover);

// One candidate's bytes as the pane shows them (see loadPreview). Throws platform::FileError for
// a damaged or oversized picture, and when *cancelled becomes true during a JPEG decode.
QImage decodePreview(const QByteArray& data, const QString& path, QSize pane,
                     const std::atomic_bool* cancelled = nullptr);

// One candidate's bytes as a tile of the picture view: a Format_RGB32 picture fitted within a
// square of edge pixels without distortion (never enlarged), JPEGs decoded reduced as far as
// the result still covers that size. Throws as decodePreview does.
QImage decodeTile(const QByteArray& data, const QString& path, int edge,
                  const std::atomic_bool* cancelled = nullptr);

// Whether picturePath is one of ownerPath's candidates: the same folder, the same base name
// without regard to case, and a picture extension.
bool isPreviewCandidate(const QString& ownerPath, const QString& picturePath);

} // namespace gallerio
