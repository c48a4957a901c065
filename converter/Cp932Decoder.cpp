#include "converter/Cp932Decoder.h"

#include "platform/TextCodec.h"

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
        return platform::decodeStrict(bytes.toByteArray(), "CP932");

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

} // namespace recodio
