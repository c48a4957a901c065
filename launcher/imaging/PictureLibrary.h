// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// What a picture library's rebuild writes: "index.txt" (the caller encodes indexText in code
// page 932) and "thumb.bmp" (thumbBmp, written as it is).
struct LibrarySheet {
    QString indexText;
    QByteArray thumbBmp;
    int height = 0; // of the sheet, in pixels
};

// The index text and the thumbnail sheet of one picture-library folder. One object may build
// several folders in turn; it keeps the buffers of their files between builds, until
// releaseBuffers.
class PictureLibrary
{
public:
    static constexpr int kSheetWidth = 223;
    static constexpr int kTileWidth = 50;
    static constexpr int kTileHeight = 36;

    // The pictures are decoded by picture jobs, threads of them at once (0: one per core); with
    // threads 1, on the calling thread alone. The files are read on the calling thread.
    explicit PictureLibrary(const platform::FileSystem& fs, int threads = 0);

    // The pictures of folder as the hidden file list shows them: regular files matching
    // "*.jpeg;*.jpg;*.bmp" without regard to case, hidden files (a leading ".") left out, each
    // listed once, ordered by QString::compare with Qt::CaseInsensitive (locale-independent),
    // ties by exact code points. Names that are not valid UTF-8 are left out; a folder that
    // cannot be read has no pictures.
    QStringList listPictures(const QString& folder) const;

    // Builds index text and sheet from the pictures names (bare file names in folder), in the
    // given order. A picture that cannot be read or decoded throws platform::FileError naming
    // the file (the first such picture in that order); nothing is returned then. The labels are
    // drawn with the application's font at 6 points (8 pixels, as at 96 dpi), so a
    // QGuiApplication must exist. While the pool decodes, pump() is called every few
    // milliseconds on the calling thread, so that windows can repaint.
    LibrarySheet build(const QString& folder, const QStringList& names,
                       const std::function<void()>& pump = {});

    // Sheet height for n pictures: ((n - 1) div 3) x 70 + 140, div truncating toward zero.
    static int sheetHeight(int n);

    void releaseBuffers();

    // The 50 x 36 tile of one picture, Format_BGR888; equal to BitmapResize_Bilinear of the
    // full-size picture, but a JPEG is decoded only in the rows the sampling reads.
    QImage tile(const QString& path);
    // The same from the file's bytes; rows is a scratch buffer that may be reused.
    static QImage tileOf(const QByteArray& data, const QString& path,
                         std::vector<std::uint8_t>& rows);

private:
    static QImage jpegTile(const QByteArray& data, const QString& path,
                           std::vector<std::uint8_t>& buffer);
    // idle is called while the calling thread would wait for the jobs, until it returns false.
    std::vector<QImage> tilesByJobs(const QString& base, const QStringList& names,
                                    const std::function<void()>& pump,
                                    const std::function<bool()>& idle);

    const platform::FileSystem& m_fs;
    int m_threads;
    std::vector<std::uint8_t> m_rows; // the source rows of one picture, reused
    QByteArray m_file;                // the bytes of one picture, reused
    std::vector<QByteArray> m_spare;  // buffers of the files the jobs decoded, reused
};

} // namespace gallerio
