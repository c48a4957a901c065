// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "converter/DeclarationLocator.h"
#include "converter/RewriteBranch.h"

#include <QList>

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace recodio
{

// The value of the first "charset=": the characters that "UTF-8" replaces. Quotes around
// it stay outside the range.
struct CharsetDeclaration {
    qsizetype valueStart = 0;
    qsizetype valueEnd = 0;
    QString value;
};

struct RewritePlan {
    RewriteBranch branch = RewriteBranch::NoDeclaration;
    QString declared;   // the value as written
    QByteArray charset; // what the bytes were read as, for the rewriting branches
    QString text;       // the new text, for the rewriting branches (plan())
    QByteArray saved;   // the new file's bytes, for the rewriting branches (convert())
    // For a page read straight from code page 932 (cp932Plan()): where in its bytes the values
    // that become "UTF-8" lie, in order.
    QList<DeclarationSpan> spans;

    bool rewrites() const
    {
        return branch == RewriteBranch::ShiftJis || branch == RewriteBranch::Other;
    }
};

// The charset rewrite of one HTML file, without widgets or files: every file either becomes
// the same text in UTF-8 with its declaration changed, or keeps every byte.
class CharsetRewrite
{
public:
    // The first "charset=" (exact case) and its value: up to the closing quote when the value
    // is quoted, otherwise up to a blank, a quote, ";", ">", "/" or "<". Nothing when there is
    // no "charset=", the value has no end, or it is not an encoding name.
    static std::optional<CharsetDeclaration> findDeclaration(QStringView text);

    // Decodes the bytes (by their byte-order mark, else in the one plausible reading among the
    // declared encoding, code page 932, UTF-8, EUC-JP and ISO-2022-JP) and decides the branch.
    // The first "charset=" outside comments is the declaration; a style sheet's opening
    // @charset "…"; is one too. An XML declaration's encoding before it changes with it.
    static RewritePlan plan(const QByteArray& bytes);

    // The saved form of a text: EF BB BF, then UTF-8 with CR LF after every line, the last
    // one included.
    static QByteArray encodeUtf8Document(QStringView text);

    // The same decision as plan(), with the new file's bytes instead of the new text, as
    // encodeUtf8Document() would give them. Code page 932 goes straight to UTF-8.
    static RewritePlan convert(const QByteArray& bytes);

    // The decision of convert() for the common case, a code page 932 page without mark that
    // reads in no other way, before any byte is written: the plan with its spans, which
    // Utf8DocumentWriter writes from the bytes. Nothing when the page takes the careful road,
    // which convert() also takes when the bytes then turn out not to be code page 932.
    static std::optional<RewritePlan> cp932Plan(const QByteArray& bytes);

    // The new bytes, or nothing when the file keeps its own.
    static std::optional<QByteArray> rewrite(const QByteArray& bytes);

    // The branch a declared value leads to, before the bytes are looked at.
    static RewriteBranch branchOf(const QString& value);

    // The iconv name the bytes of a file without byte-order mark are read in, for a declared
    // value. Shift_JIS in any spelling is code page 932, never glibc's SHIFT_JIS.
    static QByteArray charsetForLabel(const QString& value);
};

} // namespace recodio
