// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// The largest memo file the readers accept (a memo of 10 MB of text reads well within it); a
// larger file is reported as a FileError instead of freezing the window.
inline constexpr qint64 kMemoReadLimit = 64 * 1024 * 1024;

// The largest memo the pane edits. A larger one (a log pasted by mistake) costs seconds of a
// frozen window per selection: the pane shows kTooLargeMemoNote and its beginning, read-only,
// and never writes it back.
inline constexpr qint64 kMemoEditLimit = 1024 * 1024;
extern const QString kTooLargeMemoNote;

// What the pane shows of a memo above kMemoEditLimit: the note, then the beginning of the memo
// (through the detecting reader).
QString tooLargeMemoPane(const QByteArray& bytes);

// A memo as read: its text, and whether the reading is not clean (bytes that no character
// stands for, shown as U+FFFD or U+30FB), so that writing the text back would lose what the file
// holds.
struct MemoText {
    QString text;
    bool lossy = false;
};

// The detecting reader on bytes already read (see readMemoDetecting). A file without a mark that
// is UTF-8 except for a few bytes (at least three valid multi-byte characters for each byte
// that starts none) is read as UTF-8 with U+FFFD in their place, and lossy: a UTF-8 memo that
// another program damaged by one byte must not turn into code page 932 garbage.
MemoText decodeMemoDetecting(const QByteArray& bytes);
// The UTF-8 reader on bytes already read (see readMemoUtf8).
std::optional<QString> decodeMemoUtf8(const QByteArray& bytes);

// The detecting reader: a UTF-8, UTF-16 LE or UTF-16 BE byte-order mark selects that encoding
// and is skipped; without a mark, text that is UTF-8 (or UTF-8 but for a few bytes) is read as
// UTF-8, anything else as code page 932. Every line break (CR LF, lone CR, lone LF) comes back as
// CR LF; a missing last break stays missing.
// Throws platform::FileError when the file cannot be read (a folder in its place included).
QString readMemoDetecting(const platform::FileSystem& files, const QString& path);

// The UTF-8 reader: the text rebuilt with CR LF after each line when the file is valid UTF-8 as
// a whole (a leading mark skipped); nullopt when it is not (Shift_JIS, a UTF-16 mark...), so
// that the caller can show it through the detecting reader instead of an empty pane.
// Throws platform::FileError when the file cannot be read.
std::optional<QString> readMemoUtf8(const platform::FileSystem& files, const QString& path);

// The bytes of a memo file: EF BB BF, then each line of the text followed by CR LF.
QByteArray memoBytes(const QString& paneText);

// True when the text is stored by deleting the file: it holds nothing but blanks (spaces, tabs,
// line breaks, full-width spaces), no line included.
bool memoIsEmpty(const QString& paneText);

// The write rule: writes memoBytes(paneText) to path (temporary file and rename, so a failed
// write leaves the old memo whole), or deletes path when memoIsEmpty(paneText). beforeReplace
// runs as FileSystem::writeFile runs it. nullopt when done, and when the memo or its folder is
// read-only (read-only media keep edits unstored without a word); otherwise the failure's
// message, for the pupil to be told.
std::optional<QString> saveMemo(platform::FileSystem& files, const QString& path,
                                const QString& paneText,
                                const std::function<bool(const QString&)>& beforeReplace = {});

} // namespace gallerio
