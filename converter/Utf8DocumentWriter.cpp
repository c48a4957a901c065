// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/Utf8DocumentWriter.h"

#include "converter/Cp932Decoder.h"

#include <QChar>
#include <QtEndian>
#include <cstring>

namespace recodio
{

Utf8DocumentWriter::Utf8DocumentWriter(qsizetype units)
    : m_out(3 + 3 * units + 2, Qt::Uninitialized)
{
    m_o = reinterpret_cast<unsigned char*>(m_out.data());
    *m_o++ = 0xEF;
    *m_o++ = 0xBB;
    *m_o++ = 0xBF;
}

void Utf8DocumentWriter::write(QStringView piece)
{
    const char16_t* s = reinterpret_cast<const char16_t*>(piece.utf16());
    const qsizetype n = piece.size();
    // Locals: stores through an unsigned char pointer could alias the members.
    unsigned char* o = m_o;
    char16_t last = m_last;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            if (c != '\r' && c != '\n') {
                *o++ = static_cast<unsigned char>(c);
            } else if (!(c == '\n' && last == '\r')) {
                // The LF of a CR LF was written with its CR.
                *o++ = '\r';
                *o++ = '\n';
            }
        } else if (c >= 0x800 && !QChar::isSurrogate(c)) {
            // Kana and kanji, the bulk of a Japanese page: one four-byte store, of which the
            // fourth byte is overwritten next (the buffer keeps room for the final CR LF).
            const quint32 packed = 0x008080E0u | quint32(c >> 12) | quint32((c >> 6) & 0x3F) << 8 |
                                   quint32(c & 0x3F) << 16;
            qToLittleEndian(packed, o);
            o += 3;
        } else if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            const char32_t u = QChar::surrogateToUcs4(c, s[i + 1]);
            ++i;
            *o++ = static_cast<unsigned char>(0xF0 | (u >> 18));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else {
            // A lone surrogate has no UTF-8 form; plan() never lets one through.
            *o++ = 0xEF;
            *o++ = 0xBF;
            *o++ = 0xBD;
        }
        last = c;
    }
    m_o = o;
    m_last = last;
    m_empty = m_empty && n == 0;
}

QByteArray Utf8DocumentWriter::finish()
{
    if (!m_empty && m_last != '\r' && m_last != '\n') {
        *m_o++ = '\r';
        *m_o++ = '\n';
    }
    m_out.truncate(m_o - reinterpret_cast<unsigned char*>(m_out.data()));
    return std::move(m_out);
}

std::optional<QByteArray> Utf8DocumentWriter::fromCp932(const QByteArray& bytes,
                                                        const QList<DeclarationSpan>& spans)
{
    const QByteArrayView all(bytes);
    QByteArray out(3 + 3 * bytes.size() + 16 + 5 * spans.size(), Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    *o++ = 0xEF;
    *o++ = 0xBB;
    *o++ = 0xBF;
    char16_t last = 0;
    size_t from = 0;
    for (const DeclarationSpan& span : spans) {
        // Up to the key alone first: a pair cut there means the key is not where it seemed.
        o = Cp932Decoder::writeUtf8CrLf(all.sliced(qsizetype(from), qsizetype(span.key - from)), o,
                                        last);
        if (o)
            o = Cp932Decoder::writeUtf8CrLf(
                all.sliced(qsizetype(span.key), qsizetype(span.start - span.key)), o, last);
        if (!o)
            return std::nullopt;
        std::memcpy(o, "UTF-8", 5);
        o += 5;
        last = '8';
        from = span.end;
    }
    o = Cp932Decoder::writeUtf8CrLf(all.sliced(qsizetype(from)), o, last);
    if (!o)
        return std::nullopt;
    if (last != '\r' && last != '\n') {
        *o++ = '\r';
        *o++ = '\n';
    }
    out.truncate(o - reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

} // namespace recodio
