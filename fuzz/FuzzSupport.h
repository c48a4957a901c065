// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Helpers of the fuzz targets: the input as Qt bytes, and an oracle that stops the run.
namespace fuzz
{

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input split at its first NUL: two independent parts (a name and a pattern, say).
inline std::pair<QByteArray, QByteArray> twoParts(const QByteArray& input)
{
    const qsizetype zero = input.indexOf('\0');
    if (zero < 0)
        return {input, {}};
    return {input.left(zero), input.mid(zero + 1)};
}

// An oracle that does not hold is a finding like a crash: libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "oracle does not hold: %s\n", what);
    std::abort();
}

inline void expect(bool holds, const char* what)
{
    if (!holds)
        fail(what);
}

} // namespace fuzz
