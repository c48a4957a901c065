// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/Utf8DocumentWriter.h"

#include "converter/Cp932Decoder.h"

#include <QChar>
#include <QtEndian>
#include <algorithm>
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

namespace
{

// The saved form of code page 932 bytes, built in one buffer that goes to sink whenever it holds
// about `piece` bytes; without a sink the buffer grows and keeps everything.
class Cp932Out
{
public:
    Cp932Out(qsizetype capacity, const std::function<bool(QByteArrayView)>* sink)
        : m_buffer(capacity, Qt::Uninitialized), m_sink(sink)
    {
    }

    // Room for n more bytes.
    unsigned char* reserve(qsizetype n)
    {
        if (m_used + n > m_buffer.size()) {
            if (m_sink && !flush())
                return nullptr;
            if (m_used + n > m_buffer.size())
                m_buffer.resize(std::max(m_used + n, 2 * m_buffer.size()));
        }
        return reinterpret_cast<unsigned char*>(m_buffer.data()) + m_used;
    }
    void wrote(const unsigned char* end)
    {
        m_used = end - reinterpret_cast<const unsigned char*>(m_buffer.constData());
    }
    bool flush()
    {
        if (m_used > 0 && m_sink && !(*m_sink)(QByteArrayView(m_buffer.constData(), m_used)))
            return false;
        if (m_sink)
            m_used = 0;
        return true;
    }
    QByteArray take()
    {
        m_buffer.truncate(m_used);
        return std::move(m_buffer);
    }

private:
    QByteArray m_buffer;
    qsizetype m_used = 0;
    const std::function<bool(QByteArrayView)>* m_sink;
};

Utf8DocumentWriter::Streamed writeCp932(QByteArrayView all, const QList<DeclarationSpan>& spans,
                                        qsizetype piece, Cp932Out& out)
{
    using Streamed = Utf8DocumentWriter::Streamed;
    piece = std::max<qsizetype>(piece, 64);
    char16_t last = 0;
    // One run of bytes, in pieces that end after a byte below 0x40 (or at the run's end).
    const auto run = [&](QByteArrayView bytes) {
        while (!bytes.isEmpty()) {
            qsizetype n = std::min(piece, bytes.size());
            if (n < bytes.size()) {
                qsizetype cut = n;
                while (cut > 0 && static_cast<unsigned char>(bytes[cut - 1]) >= 0x40)
                    --cut;
                if (cut == 0) {
                    cut = n;
                    while (cut < bytes.size() && static_cast<unsigned char>(bytes[cut - 1]) >= 0x40)
                        ++cut;
                }
                n = cut;
            }
            unsigned char* o = out.reserve(3 * n + 4);
            if (!o)
                return Streamed::Failed;
            o = Cp932Decoder::writeUtf8CrLf(bytes.first(n), o, last);
            if (!o)
                return Streamed::NotCp932;
            out.wrote(o);
            bytes = bytes.sliced(n);
        }
        return Streamed::Written;
    };
    const auto literal = [&](const char* text, qsizetype n) {
        unsigned char* o = out.reserve(n);
        if (!o)
            return false;
        std::memcpy(o, text, size_t(n));
        out.wrote(o + n);
        return true;
    };
    if (!literal("\xEF\xBB\xBF", 3))
        return Streamed::Failed;
    size_t from = 0;
    for (const DeclarationSpan& span : spans) {
        // Up to the key alone first: a pair cut there means the key is not where it seemed.
        for (const QByteArrayView bytes :
             {all.sliced(qsizetype(from), qsizetype(span.key - from)),
              all.sliced(qsizetype(span.key), qsizetype(span.start - span.key))}) {
            if (const Streamed r = run(bytes); r != Streamed::Written)
                return r;
        }
        if (!literal("UTF-8", 5))
            return Streamed::Failed;
        last = '8';
        from = span.end;
    }
    if (const Streamed r = run(all.sliced(qsizetype(from))); r != Streamed::Written)
        return r;
    if (last != '\r' && last != '\n' && !literal("\r\n", 2))
        return Streamed::Failed;
    return out.flush() ? Streamed::Written : Streamed::Failed;
}

} // namespace

std::optional<QByteArray> Utf8DocumentWriter::fromCp932(const QByteArray& bytes,
                                                        const QList<DeclarationSpan>& spans)
{
    Cp932Out out(3 + 3 * bytes.size() + 16 + 5 * spans.size(), nullptr);
    if (writeCp932(bytes, spans, bytes.size() + 1, out) != Streamed::Written)
        return std::nullopt;
    return out.take();
}

Utf8DocumentWriter::Streamed
Utf8DocumentWriter::streamFromCp932(QByteArrayView bytes, const QList<DeclarationSpan>& spans,
                                    qsizetype piece,
                                    const std::function<bool(QByteArrayView)>& sink)
{
    Cp932Out out(3 * std::min(piece, bytes.size()) + 64, &sink);
    return writeCp932(bytes, spans, piece, out);
}

} // namespace recodio
