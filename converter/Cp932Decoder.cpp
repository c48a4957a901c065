// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/Cp932Decoder.h"

#include "portable/TextCodec.h"

#include <QtEndian>

#include <array>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <memory>

namespace recodio
{

namespace
{

enum class ByteKind : unsigned char { Invalid, Single, Lead };

struct Tables {
    std::array<ByteKind, 256> kind{};
    std::array<char16_t, 256> single{};
    // Indexed by lead << 8 | trail; 0 marks an invalid pair (no pair maps to U+0000).
    std::array<char16_t, 65536> pair{};
    // The same characters in UTF-8: up to three bytes in the low bits, the length in the top
    // byte; 0 marks an invalid pair.
    std::array<quint32, 256> singleUtf8{};
    std::array<quint32, 65536> pairUtf8{};
    // Set when iconv gave a result the tables cannot hold (several UTF-16 units for one
    // character); decoding then falls back to iconv itself.
    bool usable = false;
};

// One conversion of a short byte sequence: the UTF-16 units, or the errno of the failure.
struct Probe {
    int error = 0;
    size_t consumed = 0;
    char16_t units[4]{};
    size_t unitCount = 0;
};

Probe probe(iconv_t cd, const unsigned char* bytes, size_t size)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    Probe p;
    char buffer[8];
    char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
    size_t inLeft = size;
    char* out = buffer;
    size_t outLeft = sizeof(buffer);
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
        p.error = errno;
    p.consumed = size - inLeft;
    p.unitCount = (sizeof(buffer) - outLeft) / 2;
    std::memcpy(p.units, buffer, p.unitCount * 2);
    return p;
}

std::unique_ptr<Tables> buildTables()
{
    auto t = std::make_unique<Tables>();
    const iconv_t cd = iconv_open("UTF-16LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return t;
    bool usable = true;
    for (int b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        const Probe p = probe(cd, &byte, 1);
        if (p.error == 0 && p.consumed == 1 && p.unitCount == 1) {
            t->kind[b] = ByteKind::Single;
            t->single[b] = p.units[0];
        } else if (p.error == EINVAL) {
            t->kind[b] = ByteKind::Lead;
        } else if (p.error == 0) {
            usable = false;
        }
    }
    // glibc refuses 0x80; browsers and Windows itself read it as U+0080.
    if (t->kind[0x80] == ByteKind::Invalid) {
        t->kind[0x80] = ByteKind::Single;
        t->single[0x80] = 0x0080;
    }
    for (int lead = 0; lead < 256; ++lead) {
        if (t->kind[lead] != ByteKind::Lead)
            continue;
        for (int trail = 0; trail < 256; ++trail) {
            const unsigned char bytes[2] = {static_cast<unsigned char>(lead),
                                            static_cast<unsigned char>(trail)};
            const Probe p = probe(cd, bytes, 2);
            if (p.error != 0 || p.consumed != 2)
                continue;
            if (p.unitCount != 1 || p.units[0] == 0)
                usable = false;
            else
                t->pair[static_cast<size_t>(lead << 8 | trail)] = p.units[0];
        }
    }
    // The fast path below copies bytes under 0x80 as they are.
    for (int b = 0; b < 0x80; ++b) {
        if (t->kind[b] != ByteKind::Single || t->single[b] != b)
            usable = false;
    }
    iconv_close(cd);
    const auto packUtf8 = [](char16_t c) -> quint32 {
        if (c < 0x80)
            return 1u << 24 | c;
        if (c < 0x800)
            return 2u << 24 | quint32(0xC0 | c >> 6) | quint32(0x80 | (c & 0x3F)) << 8;
        return 3u << 24 | quint32(0xE0 | c >> 12) | quint32(0x80 | ((c >> 6) & 0x3F)) << 8 |
               quint32(0x80 | (c & 0x3F)) << 16;
    };
    for (int i = 0; i < 256; ++i) {
        if (t->kind[i] == ByteKind::Single)
            t->singleUtf8[i] = packUtf8(t->single[i]);
        if (QChar::isSurrogate(t->single[i]))
            usable = false;
    }
    for (size_t i = 0; i < t->pair.size(); ++i) {
        if (t->pair[i] != 0)
            t->pairUtf8[i] = packUtf8(t->pair[i]);
        if (QChar::isSurrogate(t->pair[i]))
            usable = false;
    }
    t->usable = usable;
    return t;
}

const Tables& tables()
{
    static const std::unique_ptr<Tables> built = buildTables();
    return *built;
}

} // namespace

std::optional<QString> Cp932Decoder::decode(QByteArrayView bytes)
{
    const Tables& t = tables();
    if (!t.usable)
        return portable::decodeStrict(bytes.toByteArray(), "CP932");

    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            *o++ = b;
            ++i;
            // The markup between texts: runs of ASCII eight bytes at a time.
            while (i + 8 <= n) {
                quint64 word;
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ULL)
                    break;
                for (int k = 0; k < 8; ++k)
                    o[k] = p[i + k];
                o += 8;
                i += 8;
            }
            continue;
        }
        const ByteKind kind = t.kind[b];
        if (kind == ByteKind::Lead) {
            if (i + 1 >= n)
                return std::nullopt;
            const char16_t c = t.pair[static_cast<size_t>(b << 8 | p[i + 1])];
            if (c == 0)
                return std::nullopt;
            *o++ = c;
            i += 2;
        } else if (kind == ByteKind::Single) {
            *o++ = t.single[b];
            ++i;
        } else {
            return std::nullopt;
        }
    }
    out.resize(o - reinterpret_cast<char16_t*>(out.data()));
    return out;
}

unsigned char* Cp932Decoder::writeUtf8CrLf(QByteArrayView bytes, unsigned char* out, char16_t& last)
{
    const Tables& t = tables();
    if (!t.usable)
        return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    unsigned char* o = out;
    char16_t previous = last;
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b > '\r') {
                *o++ = b;
            } else if (b == '\r' || b == '\n') {
                // The LF of a CR LF was written with its CR.
                if (!(b == '\n' && previous == '\r')) {
                    *o++ = '\r';
                    *o++ = '\n';
                }
            } else if (b == 0) {
                return nullptr;
            } else {
                *o++ = b;
            }
            previous = b;
            ++i;
            continue;
        }
        quint32 packed;
        const ByteKind kind = t.kind[b];
        if (kind == ByteKind::Lead) {
            if (i + 1 >= n)
                return nullptr;
            packed = t.pairUtf8[static_cast<size_t>(b << 8 | p[i + 1])];
            if (packed == 0)
                return nullptr;
            i += 2;
        } else if (kind == ByteKind::Single) {
            packed = t.singleUtf8[b];
            ++i;
        } else {
            return nullptr;
        }
        // One four-byte store; the byte past the character is overwritten next.
        qToLittleEndian(packed, o);
        o += packed >> 24;
        previous = 0x80;
    }
    last = previous;
    return o;
}

} // namespace recodio
