// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "portable/TextCodec.h"

#include <QString>
#include <optional>

namespace platform
{
class FileSystem;
}

namespace gallerio
{

// The shared text buffer (the hidden Memo1): whole text files are read and written through it,
// and a file is written back in the encoding in which the last file was read.
class TextBuffer
{
public:
    explicit TextBuffer(platform::FileSystem& files) : m_files(files) {}

    // Reads F, remembers its encoding, makes every line break CR LF. Throws platform::FileError.
    QString BLOAD(const QString& F);
    // Writes S unchanged in the remembered encoding (code page 932 before any BLOAD), with its
    // byte-order mark, through a temporary file. Throws platform::FileError.
    void BSAVE(const QString& F, const QString& S);

    // Like a memo, the buffer holds text up to its first NUL.
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    std::optional<portable::TextEncoding> encoding() const { return m_encoding; }

    // The bytes BSAVE would write for the buffer's text.
    QByteArray encodedText() const;

private:
    platform::FileSystem& m_files;
    QString m_text;
    std::optional<portable::TextEncoding> m_encoding;
};

} // namespace gallerio
