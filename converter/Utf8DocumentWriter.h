// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/DeclarationLocator.h"

#include <QByteArray>
#include <QList>
#include <QStringView>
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

private:
    QByteArray m_out;
    unsigned char* m_o = nullptr;
    char16_t m_last = 0;
    bool m_empty = true;
};

} // namespace recodio
