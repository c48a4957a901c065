// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/shell/TextBuffer.h"

#include "platform/FileSystem.h"

namespace gallerio
{

// The encoding found here is the one a later BSAVE writes with. If the read throws, the old text
// and encoding both stay.
QString TextBuffer::BLOAD(const QString& F)
{
    const QByteArray bytes = m_files.readFile(F);
    const portable::DecodedText decoded = portable::decodeWithBom(bytes);
    m_encoding = decoded.encoding;
    setText(portable::normaliseBreaks(decoded.text));
    return m_text;
}

// The buffer takes S before the write, so it holds the new text even if writeFile throws.
void TextBuffer::BSAVE(const QString& F, const QString& S)
{
    setText(S);
    m_files.writeFile(F, encodedText());
}

void TextBuffer::setText(const QString& text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    m_text = nul >= 0 ? text.left(nul) : text;
}

QByteArray TextBuffer::encodedText() const
{
    return portable::encodeWithBom(m_text, m_encoding.value_or(portable::TextEncoding::Ansi));
}

} // namespace gallerio
