// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/CharsetRewrite.h"

#include "converter/DeclarationLocator.h"
#include "converter/ReadingChoice.h"
#include "converter/Utf8DocumentWriter.h"
#include "portable/TextCodec.h"

#include <string_view>

namespace recodio
{

namespace
{

const QString kUtf8Value = QStringLiteral("UTF-8");

std::optional<CharsetDeclaration> toDeclaration(QStringView text, DeclarationSpan span)
{
    CharsetDeclaration d;
    d.valueStart = static_cast<qsizetype>(span.start);
    d.valueEnd = static_cast<qsizetype>(span.end);
    d.value = text.sliced(d.valueStart, d.valueEnd - d.valueStart).toString();
    return d;
}

// The plan without its new text, and what the new text is made of.
struct Analysis {
    RewritePlan plan;
    QString text;
    CharsetDeclaration declaration;
    std::optional<DeclarationSpan> xml; // an XML declaration's encoding before it, changed with it
};

// The text is final: a NUL would end it when split into lines, so such a file is kept whole.
Analysis accept(RewritePlan plan, QString text, CharsetDeclaration declaration)
{
    if (text.contains(QChar(0)))
        plan.branch = RewriteBranch::Unreadable;
    const std::optional<DeclarationSpan> xml = DeclarationLocator::locateXmlEncoding(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())));
    Analysis a{std::move(plan), std::move(text), std::move(declaration), std::nullopt};
    if (xml && qsizetype(xml->end) < a.declaration.valueStart)
        a.xml = xml;
    return a;
}

Analysis rejected(RewritePlan plan, RewriteBranch branch)
{
    plan.branch = branch;
    return {std::move(plan), {}, {}, {}};
}

Analysis analyse(const QByteArray& bytes)
{
    RewritePlan plan;
    const portable::TextEncoding bom = portable::detectEncoding(bytes);
    if (bom != portable::TextEncoding::Ansi) {
        const QByteArrayView body =
            QByteArrayView(bytes).sliced(portable::byteOrderMark(bom).size());
        std::optional<QString> text;
        switch (bom) {
        case portable::TextEncoding::Utf8:
            plan.charset = "UTF-8";
            text = ReadingChoice::decodeUtf8(body);
            break;
        case portable::TextEncoding::Utf16LE:
            plan.charset = "UTF-16LE";
            text = ReadingChoice::decodeUtf16(body, false);
            break;
        case portable::TextEncoding::Utf16BE:
            plan.charset = "UTF-16BE";
            text = ReadingChoice::decodeUtf16(body, true);
            break;
        case portable::TextEncoding::Ansi:
            break;
        }
        if (!text)
            return rejected(std::move(plan), RewriteBranch::Unreadable);
        std::optional<CharsetDeclaration> decl = CharsetRewrite::findDeclaration(*text);
        if (!decl)
            return rejected(std::move(plan), RewriteBranch::NoDeclaration);
        plan.declared = decl->value;
        plan.branch = CharsetRewrite::branchOf(plan.declared);
        // UTF-16 that calls itself UTF-8 is not: it becomes what it says.
        if (plan.branch == RewriteBranch::AlreadyUtf8 && bom != portable::TextEncoding::Utf8)
            plan.branch = RewriteBranch::Other;
        if (!plan.rewrites())
            return {std::move(plan), {}, {}, {}};
        return accept(std::move(plan), std::move(*text), std::move(*decl));
    }

    // Without a mark the declaration is found in the bytes first; it is a hint, not the truth.
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    const std::optional<DeclarationSpan> raw = DeclarationLocator::locate(view);
    if (!raw)
        return rejected(std::move(plan), RewriteBranch::NoDeclaration);
    plan.declared = QString::fromLatin1(bytes.constData() + raw->start,
                                        static_cast<qsizetype>(raw->end - raw->start));
    plan.branch = CharsetRewrite::branchOf(plan.declared);
    QString label = plan.declared;
    if (plan.branch == RewriteBranch::AlreadyUtf8) {
        // Already UTF-8 only when its bytes are (7-bit ISO-2022-JP passes as UTF-8 but is not);
        // otherwise it is read like any other page, and
        // an XML declaration tells more than the value that is wrong.
        if (ReadingChoice::checkUtf8(bytes) != ReadingChoice::Utf8Check::Invalid &&
            !ReadingChoice::hasIso2022JpEscapes(bytes))
            return {std::move(plan), {}, {}, {}};
        plan.branch = RewriteBranch::Other;
        const std::optional<DeclarationSpan> xml = DeclarationLocator::locateXmlEncoding(view);
        label = xml && xml->end < raw->key ? QString::fromLatin1(bytes.constData() + xml->start,
                                                                 qsizetype(xml->end - xml->start))
                                           : QString();
        if (label.isEmpty())
            label = plan.declared;
    }
    ReadingChoice::Choice choice =
        ReadingChoice::choose(bytes, ReadingChoice::charsetForLabel(label));
    if (!choice.reading)
        return rejected(std::move(plan), choice.kept);
    ReadingChoice::Reading& reading = *choice.reading;
    plan.charset = reading.charset;
    // The declaration must read the same in the decoded text; a "charset=" made of the second
    // bytes of double-byte characters, or an encoding that is not ASCII-compatible, does not.
    std::optional<CharsetDeclaration> decl = CharsetRewrite::findDeclaration(reading.text);
    if (!decl || decl->value != plan.declared)
        return rejected(std::move(plan), RewriteBranch::Unreadable);
    return accept(std::move(plan), std::move(reading.text), std::move(*decl));
}

} // namespace

std::optional<CharsetDeclaration> CharsetRewrite::findDeclaration(QStringView text)
{
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()),
                                   static_cast<size_t>(text.size()));
    const std::optional<DeclarationSpan> span = DeclarationLocator::locate(view);
    if (!span)
        return std::nullopt;
    return toDeclaration(text, *span);
}

RewriteBranch CharsetRewrite::branchOf(const QString& value)
{
    if (value.contains(QLatin1String("Shift_JIS")))
        return RewriteBranch::ShiftJis;
    // "utf-8", "utf8", "UTF8" name it too: a page that says so and is keeps its bytes.
    if (value.contains(QLatin1String("UTF-8")) || ReadingChoice::namesUtf8(value))
        return RewriteBranch::AlreadyUtf8;
    return RewriteBranch::Other;
}

QByteArray CharsetRewrite::charsetForLabel(const QString& value)
{
    return ReadingChoice::charsetForLabel(value);
}

RewritePlan CharsetRewrite::plan(const QByteArray& bytes)
{
    Analysis a = analyse(bytes);
    if (a.plan.rewrites()) {
        const QStringView text(a.text);
        qsizetype from = 0;
        a.plan.text.reserve(text.size() + 2 * kUtf8Value.size());
        if (a.xml) {
            a.plan.text.append(text.first(qsizetype(a.xml->start)));
            a.plan.text.append(kUtf8Value);
            from = qsizetype(a.xml->end);
        }
        a.plan.text.append(text.sliced(from, a.declaration.valueStart - from));
        a.plan.text.append(kUtf8Value);
        a.plan.text.append(text.sliced(a.declaration.valueEnd));
    }
    return std::move(a.plan);
}

QByteArray CharsetRewrite::encodeUtf8Document(QStringView text)
{
    Utf8DocumentWriter writer(text.size());
    writer.write(text);
    return writer.finish();
}

std::optional<RewritePlan> CharsetRewrite::cp932Plan(const QByteArray& bytes)
{
    if (portable::detectEncoding(bytes) != portable::TextEncoding::Ansi)
        return std::nullopt;
    const std::string_view view(bytes.constData(), static_cast<size_t>(bytes.size()));
    const std::optional<DeclarationSpan> raw = DeclarationLocator::locate(view);
    if (!raw)
        return std::nullopt;
    RewritePlan plan;
    plan.declared = QString::fromLatin1(bytes.constData() + raw->start,
                                        static_cast<qsizetype>(raw->end - raw->start));
    plan.branch = branchOf(plan.declared);
    if (!plan.rewrites() || !ReadingChoice::onlyCp932(bytes, charsetForLabel(plan.declared)))
        return std::nullopt;
    const std::optional<DeclarationSpan> xml = DeclarationLocator::locateXmlEncoding(view);
    if (xml && xml->end < raw->key)
        plan.spans << *xml;
    plan.spans << *raw;
    plan.charset = "CP932";
    return plan;
}

RewritePlan CharsetRewrite::convert(const QByteArray& bytes)
{
    // The common case in one pass from the bytes.
    if (std::optional<RewritePlan> plan = cp932Plan(bytes)) {
        if (std::optional<QByteArray> saved = Utf8DocumentWriter::fromCp932(bytes, plan->spans)) {
            plan->saved = std::move(*saved);
            return std::move(*plan);
        }
    }
    Analysis a = analyse(bytes);
    if (a.plan.rewrites()) {
        // Straight from the pieces, without first joining them into the new text.
        const QStringView text(a.text);
        Utf8DocumentWriter writer(text.size() + 2 * kUtf8Value.size());
        qsizetype from = 0;
        if (a.xml) {
            writer.write(text.first(qsizetype(a.xml->start)));
            writer.write(kUtf8Value);
            from = qsizetype(a.xml->end);
        }
        writer.write(text.sliced(from, a.declaration.valueStart - from));
        writer.write(kUtf8Value);
        writer.write(text.sliced(a.declaration.valueEnd));
        a.plan.saved = writer.finish();
    }
    return std::move(a.plan);
}

std::optional<QByteArray> CharsetRewrite::rewrite(const QByteArray& bytes)
{
    RewritePlan p = convert(bytes);
    if (!p.rewrites())
        return std::nullopt;
    return std::move(p.saved);
}

} // namespace recodio
