// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/works/MemoFile.h"

#include <algorithm>

#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "portable/CharsetDetector.h"
#include "portable/TextCodec.h"
#include "portable/Utf8Scan.h"

#include <QDir>
#include <QFileInfo>

namespace gallerio
{

MemoText decodeMemoDetecting(const QByteArray& bytes)
{
    // Editors on this system write UTF-8 without a mark; read as code page 932 such a memo
    // would show garbled and be saved garbled. Shift_JIS text almost never passes a strict
    // UTF-8 check, so only a memo that does, and holds more than ASCII, is read as UTF-8.
    if (portable::detectEncoding(bytes) == portable::TextEncoding::Ansi) {
        const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii) {
            if (const std::optional<QString> utf8 = portable::decodeUtf8Strict(bytes))
                return {portable::normaliseBreaks(*utf8), false};
            // Shift_JIS read as UTF-8 gives about one stray byte per character, so a few stray
            // bytes among many good characters mean a damaged UTF-8 memo. A memo too short for
            // that count is left to the detector, which names UTF-8 for damaged UTF-8 and never
            // for Shift_JIS.
            const portable::Utf8Scan scan = portable::scanUtf8(bytes);
            if (scan.valid >= 3 * scan.invalid ||
                portable::CharsetDetector::detect(bytes).name == "UTF-8")
                return {portable::normaliseBreaks(QString::fromUtf8(bytes)), true};
            return {portable::normaliseBreaks(portable::decodeCp932(bytes)),
                    !portable::decodeStrict(bytes, "CP932")};
        }
    }
    // A marked memo with damaged bytes is as lossy as an unmarked one.
    const portable::DecodedText decoded = portable::decodeWithBom(bytes);
    return {portable::normaliseBreaks(decoded.text), decoded.lossy};
}

std::optional<QString> decodeMemoUtf8(const QByteArray& bytes)
{
    const std::optional<QString> text = portable::decodeUtf8Strict(bytes);
    if (!text)
        return std::nullopt;
    return portable::joinLinesCrLf(portable::splitLines(*text));
}

const QString kTooLargeMemoNote = QStringLiteral(
    "このメモは大きすぎるので、ここでは書きかえられません。はじめのところだけ見せています。");

QString tooLargeMemoPane(const QByteArray& bytes)
{
    // The beginning up to a line break, so that no character is cut in two.
    constexpr qsizetype kShown = 64 * 1024;
    QByteArray head = bytes.left(kShown);
    const qsizetype lastBreak = head.lastIndexOf('\n');
    if (bytes.size() > kShown && lastBreak > 0)
        head.truncate(lastBreak + 1);
    return kTooLargeMemoNote + QStringLiteral("\r\n\r\n") + decodeMemoDetecting(head).text;
}

QString readMemoDetecting(const platform::FileSystem& files, const QString& path)
{
    return decodeMemoDetecting(files.readFile(path, kMemoReadLimit)).text;
}

std::optional<QString> readMemoUtf8(const platform::FileSystem& files, const QString& path)
{
    return decodeMemoUtf8(files.readFile(path, kMemoReadLimit));
}

bool memoIsEmpty(const QString& paneText)
{
    // A memo of blanks alone (a Tab pressed, spaces, empty lines) holds nothing a pupil wrote.
    return std::all_of(paneText.begin(), paneText.end(), [](QChar c) { return c.isSpace(); });
}

QByteArray memoBytes(const QString& paneText)
{
    return portable::encodeWithBom(portable::joinLinesCrLf(portable::splitLines(paneText)),
                                   portable::TextEncoding::Utf8);
}

std::optional<QString> saveMemo(platform::FileSystem& files, const QString& path,
                                const QString& paneText,
                                const std::function<bool(const QString&)>& beforeReplace)
{
    try {
        if (memoIsEmpty(paneText)) {
            if (files.removeFile(path) || !files.fileExists(path))
                return std::nullopt;
            throw platform::FileError(QStringLiteral("ファイル %1 を削除できません。")
                                          .arg(QDir::toNativeSeparators(files.resolve(path))));
        }
        files.writeFile(path, memoBytes(paneText), beforeReplace);
        return std::nullopt;
    } catch (const platform::FileError& error) {
        // On read-only media the edit is simply not stored, as it always was; a folder that
        // does not answer (a file server gone) is no read-only medium.
        const QString real = files.resolve(path);
        if (files.isReadOnly(real) || files.isReadOnlyFolder(QFileInfo(real).path()))
            return std::nullopt;
        return error.message();
    }
}

} // namespace gallerio
