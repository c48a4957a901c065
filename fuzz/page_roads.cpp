// SPDX-License-Identifier: GPL-3.0-or-later
// Pages through both roads: the one-pass road from code page 932 and the text road must give the
// same decision and the same bytes, a big page written in pieces the same bytes again, and a page
// once converted is kept by a second run. A page is rewritten only from a reading that neither
// replaces nor drops a byte: where its only reading is lossy it keeps every byte on the disk, as
// there is no backup to go back to. A conversion on the disk leaves no temporary behind.
#include "converter/CharsetRewrite.h"
#include "converter/ConversionBatch.h"
#include "converter/DeclarationLocator.h"
#include "converter/Utf8DocumentWriter.h"
#include "fuzz/FuzzSupport.h"
#include "portable/TextCodec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string_view>

namespace
{

// The text the page is read as, by iconv alone and strictly (a byte it cannot take fails the
// reading), in the charset that the rewrite says it read; nullopt when that reading is lossy.
std::optional<QString> strictReading(const QByteArray& page, const QByteArray& charset)
{
    const portable::TextEncoding bom = portable::detectEncoding(page);
    const QByteArray body = page.mid(portable::byteOrderMark(bom).size());
    if (charset != "CP932")
        return portable::decodeStrict(body, charset.constData());
    // Code page 932 as Windows reads it: iconv's, and a lone 0x80 as U+0080, which iconv refuses
    // (a one-to-one reading, so nothing is lost by it). A 0x80 after a lead byte is a trail byte.
    QString text;
    qsizetype start = 0;
    for (qsizetype i = 0; i < body.size();) {
        const auto b = static_cast<unsigned char>(body[i]);
        if (((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) && i + 1 < body.size()) {
            i += 2;
        } else if (b == 0x80) {
            const std::optional<QString> part =
                portable::decodeStrict(body.mid(start, i - start), "CP932");
            if (!part)
                return std::nullopt;
            text += *part + QChar(0x80);
            start = ++i;
        } else {
            ++i;
        }
    }
    const std::optional<QString> rest = portable::decodeStrict(body.mid(start), "CP932");
    if (!rest)
        return std::nullopt;
    return text + *rest;
}

// The new text a lossless reading gives: the declaration's value (and an XML declaration's
// encoding before it) replaced by UTF-8, every other character as read.
std::optional<QString> expectedText(const QString& read)
{
    using namespace recodio;
    const std::optional<CharsetDeclaration> d = CharsetRewrite::findDeclaration(read);
    if (!d)
        return std::nullopt;
    const std::optional<DeclarationSpan> xml = DeclarationLocator::locateXmlEncoding(
        std::u16string_view(reinterpret_cast<const char16_t*>(read.utf16()), size_t(read.size())));
    QString out;
    qsizetype from = 0;
    if (xml && qsizetype(xml->end) < d->valueStart) {
        out += read.first(qsizetype(xml->start)) + QStringLiteral("UTF-8");
        from = qsizetype(xml->end);
    }
    out += read.sliced(from, d->valueStart - from) + QStringLiteral("UTF-8") +
           read.sliced(d->valueEnd);
    return out;
}

// The page converted on the disk as the window's batch converts it: what is on the disk after.
QByteArray convertedOnDisk(const QByteArray& page, QStringList& leftInFolder)
{
    // Memory, where the system has it: a sync there costs nothing.
    static const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/page-roads-XXXXXX"));
    fuzz::expect(dir.isValid(), "a scratch folder");
    const QString path = dir.filePath(QStringLiteral("page.htm"));
    QFile out(path);
    fuzz::expect(out.open(QIODevice::WriteOnly) && out.write(page) == page.size(),
                 "the page is written");
    out.close();
    recodio::ConversionBatch batch(recodio::ConversionBatch::Mode::Convert);
    batch.setFolders({dir.path()});
    batch.run({recodio::ConversionBatch::gather(dir.path(), path, QStringLiteral("page.htm"))});
    QFile in(path);
    fuzz::expect(in.open(QIODevice::ReadOnly), "the page is still there");
    leftInFolder = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    return in.readAll();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace recodio;
    const QByteArray page = fuzz::bytesOf(data, size);
    const RewritePlan converted = CharsetRewrite::convert(page);
    const RewritePlan planned = CharsetRewrite::plan(page);
    fuzz::expect(converted.branch == planned.branch, "both roads take the same branch");
    QStringList left;
    const QByteArray onDisk = convertedOnDisk(page, left);
    fuzz::expect(left == QStringList{QStringLiteral("page.htm")},
                 "a conversion leaves no temporary and no backup behind");
    if (!converted.rewrites()) {
        fuzz::expect(!CharsetRewrite::rewrite(page).has_value(), "a kept page keeps its bytes");
        fuzz::expect(onDisk == page, "a kept page keeps its bytes on the disk");
        return 0;
    }
    fuzz::expect(onDisk == converted.saved, "the disk holds what the rewrite gave");
    // Lossless: the bytes read strictly in the charset the rewrite names give the same text.
    const std::optional<QString> read = strictReading(page, converted.charset);
    fuzz::expect(read.has_value(), "a page is rewritten only from a reading that loses no byte");
    const std::optional<QString> expected = expectedText(*read);
    fuzz::expect(expected == planned.text, "the new text is every character read");
    fuzz::expect(converted.saved == CharsetRewrite::encodeUtf8Document(planned.text),
                 "both roads write the same bytes");
    if (const std::optional<RewritePlan> fast = CharsetRewrite::cp932Plan(page)) {
        // The pieces of a big page, at a few sizes that cut it in many places.
        for (const qsizetype piece : {64, 97, 4096}) {
            QByteArray streamed;
            const auto r = Utf8DocumentWriter::streamFromCp932(page, fast->spans, piece,
                                                               [&](QByteArrayView b) {
                                                                   streamed.append(b);
                                                                   return true;
                                                               });
            if (r == Utf8DocumentWriter::Streamed::Written)
                fuzz::expect(streamed == converted.saved, "pieces give the same bytes");
            else
                fuzz::expect(converted.charset != "CP932" || converted.spans.isEmpty(),
                             "pieces fail only where the one-pass road failed too");
        }
    }
    const RewritePlan again = CharsetRewrite::convert(converted.saved);
    fuzz::expect(again.branch == RewriteBranch::AlreadyUtf8, "a converted page is kept next time");
    return 0;
}
