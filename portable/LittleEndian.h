// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtEndian>

// Integers in the byte order of the bitmap files we write and read, whatever the machine's.
namespace portable
{

inline void putLe16(char* at, quint16 value)
{
    qToLittleEndian(value, at);
}

inline void putLe32(char* at, quint32 value)
{
    qToLittleEndian(value, at);
}

inline quint16 getLe16(const void* at)
{
    return qFromLittleEndian<quint16>(at);
}

inline quint32 getLe32(const void* at)
{
    return qFromLittleEndian<quint32>(at);
}

inline void appendLe16(QByteArray& out, quint16 value)
{
    char bytes[2];
    putLe16(bytes, value);
    out.append(bytes, 2);
}

inline void appendLe32(QByteArray& out, quint32 value)
{
    char bytes[4];
    putLe32(bytes, value);
    out.append(bytes, 4);
}

} // namespace portable
