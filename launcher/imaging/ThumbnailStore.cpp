// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/ThumbnailStore.h"

#include "launcher/imaging/PictureVetting.h"
#include "platform/FileError.h"
#include "platform/FileReplacement.h"
#include "platform/PosixIo.h"
#include "platform/TemporaryFiles.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutex>
#include <QSet>

#include <array>
#include <cerrno>
#include <cstdint>

namespace gallerio
{

namespace
{

std::uint32_t crc32Of(const QByteArray& bytes)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = table[(c ^ std::uint8_t(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putBe32(QByteArray& out, std::uint32_t v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// A tEXt chunk: Qt's writer would compress a long value into zTXt, which some readers of the
// cache do not look at.
QByteArray textChunk(const QByteArray& key, const QByteArray& value)
{
    QByteArray body = "tEXt" + key + '\0' + value;
    QByteArray chunk;
    putBe32(chunk, std::uint32_t(body.size() - 4));
    chunk += body;
    putBe32(chunk, crc32Of(body));
    return chunk;
}

// PNG bytes of picture with the given texts right after the header chunk.
QByteArray pngWithTexts(const QImage& picture,
                        const QList<std::pair<QByteArray, QByteArray>>& texts)
{
    const auto encoded = [&](bool compressed) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!compressed)
            writer.setCompression(0);
        return writer.write(picture) ? bytes : QByteArray();
    };
    QByteArray png = encoded(true);
    // A photograph's tile hardly shrinks, and inflating it takes three times as long as
    // reading it stored: every start reads a screen of them, so such an entry is kept stored, at
    // most twice the size. A drawing's tile shrinks to a tenth and inflates fast: kept as it is.
    if (png.size() > qsizetype(picture.sizeInBytes()) / 2) {
        if (const QByteArray plain = encoded(false); !plain.isEmpty())
            png = plain;
    }
    if (png.isEmpty())
        return {};
    constexpr int kAfterHeader = 8 + 8 + 13 + 4; // signature, IHDR's length, type, data, CRC
    if (png.size() < kAfterHeader)
        return {};
    QByteArray chunks;
    for (const auto& [key, value] : texts)
        chunks += textChunk(key, value);
    png.insert(kAfterHeader, chunks);
    return png;
}

QString md5Name(const QString& uri)
{
    return QString::fromLatin1(
               QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
           QStringLiteral(".png");
}

// Creates the missing folders from root down to folder, each readable by the user alone.
bool makeFolders(const QString& root, const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(root).path();
    if (!QFileInfo(parent).isDir() && !QDir().mkpath(parent))
        return false;
    QString path = root;
    const QStringList below = QDir(root).relativeFilePath(folder).split('/', Qt::SkipEmptyParts);
    for (int i = -1; i < below.size(); ++i) {
        if (i >= 0)
            path += '/' + below[i];
        if (const int code = platform::posix_io::makeFolder(path, 0700);
            code != 0 && code != EEXIST)
            return false;
    }
    return QFileInfo(folder).isDir();
}

// The first write of this run into a folder of the store first takes away what killed runs left
// there (of any program of ours that writes the store).
void sweepOnce(const QString& folder)
{
    static QMutex mutex;
    static QSet<QString> swept;
    {
        const QMutexLocker lock(&mutex);
        if (swept.contains(folder))
            return;
        swept.insert(folder);
    }
    platform::temporaries::sweep(folder);
}

} // namespace

ThumbnailStore::ThumbnailStore(const QString& root, int edge)
    : m_root(QDir::cleanPath(root)), m_size(edge <= 128 ? 128 : 256),
      m_folder(edge <= 128 ? QStringLiteral("normal") : QStringLiteral("large"))
{
}

QString ThumbnailStore::rootFor(const QString& xdgCacheHome, const QString& home)
{
    const QString cache = xdgCacheHome.startsWith('/') ? xdgCacheHome : home + "/.cache";
    return QDir::cleanPath(cache + "/thumbnails");
}

QString ThumbnailStore::defaultRoot()
{
    return rootFor(qEnvironmentVariable("XDG_CACHE_HOME"), QDir::homePath());
}

QString ThumbnailStore::uriOf(const QString& absolutePath)
{
    // The characters RFC 2396 allows in a path segment, and the slash.
    static const QByteArray kKept = "-_.!~*'():@&=+$,/";
    QByteArray out = "file://";
    for (const char c : QFile::encodeName(QDir::cleanPath(absolutePath))) {
        const auto b = std::uint8_t(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            kKept.contains(c)) {
            out += c;
        } else {
            out += '%';
            out += QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
        }
    }
    return QString::fromLatin1(out);
}

QString ThumbnailStore::entryPath(const QString& picturePath) const
{
    return m_root + '/' + m_folder + '/' + md5Name(uriOf(picturePath));
}

QString ThumbnailStore::failurePath(const QString& picturePath) const
{
    return m_root + QStringLiteral("/fail/") + QLatin1String(kFailFolder) + '/' +
           md5Name(uriOf(picturePath));
}

bool ThumbnailStore::isCurrentEntry(const QByteArray& png, const QByteArray& uri,
                                    const QByteArray& mtime, int size)
{
    const PngLayout entry = pngLayout(png);
    const bool same = entry.whole && entry.texts.value("Thumb::URI") == uri &&
                      entry.texts.value("Thumb::MTime") == mtime;
    // The header's size is checked before any pixel memory is taken.
    return same && entry.width > 0 && entry.height > 0 && entry.width <= size &&
           entry.height <= size;
}

ThumbnailStore::Found ThumbnailStore::find(const QString& picturePath, qint64 mtime) const
{
    const QByteArray uri = uriOf(picturePath).toLatin1();
    const QByteArray wantedTime = QByteArray::number(mtime);
    // The bytes of an entry that belongs to this version of the picture; empty otherwise.
    const auto current = [&](const QString& path) {
        QFile file(path);
        // An entry is a small picture; anything much larger is not one of ours to read.
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxEntryBytes)
            return QByteArray();
        const QByteArray png = file.readAll();
        return isCurrentEntry(png, uri, wantedTime, m_size) ? png : QByteArray();
    };
    if (const QByteArray png = current(entryPath(picturePath)); !png.isEmpty()) {
        const QImage image = QImage::fromData(png, "png");
        if (!image.isNull() && image.width() <= m_size && image.height() <= m_size)
            return {Found::Kind::Thumbnail, image.convertToFormat(QImage::Format_RGB32)};
    }
    if (!current(failurePath(picturePath)).isEmpty())
        return {Found::Kind::Failure, {}};
    return {};
}

bool ThumbnailStore::write(const QString& folder, const QString& target, const QString& uri,
                           qint64 mtime, qint64 fileSize, const QImage& picture) const
{
    QList<std::pair<QByteArray, QByteArray>> texts = {
        {"Thumb::URI", uri.toLatin1()},
        {"Thumb::MTime", QByteArray::number(mtime)},
    };
    if (fileSize >= 0)
        texts.append(
            std::pair<QByteArray, QByteArray>("Thumb::Size", QByteArray::number(fileSize)));
    texts.append(std::pair<QByteArray, QByteArray>("Software", "Gallerio"));
    const QByteArray png = pngWithTexts(picture, texts);
    if (png.isEmpty() || !makeFolders(m_root, folder))
        return false;
    sweepOnce(folder);
    // Readable by the user alone, as the cache's rules ask; put in place whole, as every file of
    // ours, but not synced to the disk: a lost entry is made again.
    try {
        platform::FileReplacement entry(target, 0600, true, {});
        entry.setCacheOnly();
        entry.write(png.constData(), png.size());
        entry.commit();
    } catch (const platform::FileError&) {
        return false;
    }
    return true;
}

bool ThumbnailStore::store(const QString& picturePath, qint64 mtime, qint64 fileSize,
                           const QImage& thumbnail) const
{
    if (thumbnail.isNull())
        return false;
    QImage picture = thumbnail;
    if (picture.width() > m_size || picture.height() > m_size)
        picture = picture.scaled(m_size, m_size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return write(m_root + '/' + m_folder, entryPath(picturePath), uriOf(picturePath), mtime,
                 fileSize, picture.convertToFormat(QImage::Format_RGB888));
}

bool ThumbnailStore::storeFailure(const QString& picturePath, qint64 mtime) const
{
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    return write(m_root + QStringLiteral("/fail/") + QLatin1String(kFailFolder),
                 failurePath(picturePath), uriOf(picturePath), mtime, -1, dot);
}

} // namespace gallerio
