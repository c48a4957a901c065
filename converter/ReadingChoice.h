// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/RewriteBranch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace recodio
{

// Which encoding the bytes of a page without byte-order mark are in: every candidate is
// decoded strictly, and a page is read only when exactly one reading is plausible for a
// Japanese school page. A page with several plausible readings, or none, keeps its bytes.
class ReadingChoice
{
public:
    struct Reading {
        QByteArray charset; // in iconv spelling
        QString text;
    };
    struct Choice {
        std::optional<Reading> reading;
        RewriteBranch kept = RewriteBranch::Unreadable; // why, when there is no reading
    };

    // declared: the iconv name of the page's label (charsetForLabel()).
    static Choice choose(const QByteArray& bytes, const QByteArray& declared);

    // Whether code page 932 is the only reading the page can have, found cheaply: the others
    // fail on the first byte they cannot take, which in a Shift_JIS page comes early.
    static bool onlyCp932(const QByteArray& bytes, const QByteArray& declared);

    // The iconv name the bytes of a file without byte-order mark are read in, for a declared
    // value. Shift_JIS in any spelling is code page 932, never glibc's SHIFT_JIS.
    static QByteArray charsetForLabel(const QString& value);

    // Whether a declared value names UTF-8, in any of the spellings browsers take for it.
    static bool namesUtf8(const QString& value);

    // A name (the detector's, iconv's) in the spelling of the readings.
    static QByteArray readingName(QByteArray name);

    enum class Utf8Check { Ascii, Valid, Invalid };
    // Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
    static Utf8Check checkUtf8(QByteArrayView bytes);
    static std::optional<QString> decodeUtf8(QByteArrayView bytes);
    static std::optional<QString> decodeUtf16(QByteArrayView bytes, bool bigEndian);
    // Whether every byte above 0x7F can belong to EUC-JP.
    static bool eucJpBytes(QByteArrayView bytes);
    // An escape sequence of ISO-2022-JP (ESC $ @, $ B, ( J, ( I, ( B): such bytes are never
    // code page 932 text.
    static bool hasIso2022JpEscapes(QByteArrayView bytes);
};

} // namespace recodio
