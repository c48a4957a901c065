#include "launcher/works/MemoFile.h"

#include <algorithm>

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/TextCodec.h"

namespace gallerio
{

QString readMemoDetecting(const platform::FileSystem& files, const QString& path)
{
    const QByteArray bytes = files.readFile(path, kMemoReadLimit);
    // Editors on this system write UTF-8 without a mark; read as code page 932 such a memo
    // would show garbled and be saved garbled. Shift_JIS text almost never passes a strict
    // UTF-8 check, so only a memo that does, and holds more than ASCII, is read as UTF-8.
    if (platform::detectEncoding(bytes) == platform::TextEncoding::Ansi) {
        const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii) {
            if (const std::optional<QString> utf8 = platform::decodeUtf8Strict(bytes))
                return platform::normaliseBreaks(*utf8);
        }
    }
    return platform::normaliseBreaks(platform::decodeWithBom(bytes).text);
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
