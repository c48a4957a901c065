#include "launcher/works/MemoFile.h"

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace gallerio
{

QString replaceExtension(const QString& path, const QString& ext)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot > slash)
        return path.left(dot) + ext;
    return path + ext;
}

QString readMemoDetecting(const platform::FileSystem& files, const QString& path)
{
    return platform::normaliseBreaks(
        platform::decodeWithBom(files.readFile(path, kMemoReadLimit)).text);
}

std::optional<QString> readMemoUtf8(const platform::FileSystem& files, const QString& path)
{
    const std::optional<QString> text =
        platform::decodeUtf8Strict(files.readFile(path, kMemoReadLimit));
    if (!text)
        return std::nullopt;
    return platform::joinLinesCrLf(platform::splitLines(*text));
}

bool memoIsEmpty(const QString& paneText)
{
    const QStringList lines = platform::splitLines(paneText);
    return lines.isEmpty() || (lines.size() == 1 && lines.front().isEmpty());
}

QByteArray memoBytes(const QString& paneText)
{
    return platform::encodeWithBom(platform::joinLinesCrLf(platform::splitLines(paneText)),
                                   platform::TextEncoding::Utf8);
}

void saveMemo(platform::FileSystem& files, const QString& path, const QString& paneText)
{
    try {
        if (memoIsEmpty(paneText))
            files.removeFile(path);
        else
            files.writeFile(path, memoBytes(paneText));
    } catch (const platform::FileError&) {
        // Memo writes never report: on read-only media the edit is simply not stored.
    }
}

} // namespace gallerio
