// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/DeclarationLocator.h"

#include <QByteArray>
#include <QList>
#include <QStringView>
#include <functional>
#include <optional>

namespace recodio
{

// The saved form of a page: EF BB BF, then UTF-8 with every line break made CR LF and a CR LF
// after the last line, written across the pieces of one text.
class Utf8DocumentWriter
{
public:
    // units: the UTF-16 length of all the pieces together.
    explicit Utf8DocumentWriter(qsizetype units);

    void write(QStringView piece);

    // The last line gets its CR LF too.
    QByteArray finish();

    // Code page 932 bytes to the saved form in one pass, with the values at spans (in order)
    // made "UTF-8". Nothing when the bytes need the careful road: invalid bytes, a NUL, or a
    // key whose first letter is the second byte of a double-byte character.
    static std::optional<QByteArray> fromCp932(const QByteArray& bytes,
                                               const QList<DeclarationSpan>& spans);

    enum class Streamed { Written, NotCp932, Failed };
    // The same bytes as fromCp932(), handed to sink in pieces of about `piece` input bytes, each
    // cut after a byte below 0x40, which no double-byte character holds: a big page is written
    // without its saved form ever being whole in memory. Failed when sink returns false.
    static Streamed streamFromCp932(QByteArrayView bytes, const QList<DeclarationSpan>& spans,
                                    qsizetype piece,
                                    const std::function<bool(QByteArrayView)>& sink);

private:
    QByteArray m_out;
    unsigned char* m_o = nullptr;
    char16_t m_last = 0;
    bool m_empty = true;
};

} // namespace recodio
