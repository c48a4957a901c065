// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/PageStream.h"

#include "converter/Cp932Decoder.h"
#include "converter/DeclarationLocator.h"
#include "converter/ReadingChoice.h"
#include "platform/PosixIo.h"
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace recodio
{

namespace
{

constexpr qint64 kPiece = 1024 * 1024;

// The next piece from offset: it ends after a byte under 0x40, which is never inside a
// character of code page 932, EUC-JP or UTF-8. Empty with ok false when there is none.
QByteArray nextPiece(int fd, qint64 size, qint64 offset, bool& ok)
{
    const qint64 length = std::min(kPiece, size - offset);
    QByteArray piece(length, Qt::Uninitialized);
    ok = platform::posix_io::readFullyAt(fd, piece.data(), length, offset);
    if (!ok || offset + length == size)
        return piece;
    qsizetype cut = piece.size();
    while (cut > 0 && static_cast<unsigned char>(piece[cut - 1]) >= 0x40)
        --cut;
    ok = cut > 0;
    piece.truncate(cut);
    return piece;
}

} // namespace

std::optional<RewritePlan> PageStream::plan(int fd, qint64 size)
{
    bool ok = false;
    const QByteArray head = nextPiece(fd, size, 0, ok);
    if (!ok || platform::detectEncoding(head) != platform::TextEncoding::Ansi)
        return std::nullopt;
    const std::string_view view(head.constData(), size_t(head.size()));
    const std::optional<DeclarationSpan> raw = DeclarationLocator::locate(view);
    if (!raw)
        return std::nullopt;
    RewritePlan plan;
    plan.declared = QString::fromLatin1(head.constData() + raw->start,
                                        static_cast<qsizetype>(raw->end - raw->start));
    plan.branch = CharsetRewrite::branchOf(plan.declared);
    // UTF-8 is kept only when every piece is; anything else takes the whole-page road.
    if (plan.branch == RewriteBranch::AlreadyUtf8) {
        for (qint64 offset = 0; offset < size;) {
            const QByteArray piece = offset == 0 ? head : nextPiece(fd, size, offset, ok);
            if (!ok || piece.contains('\x1B') ||
                ReadingChoice::checkUtf8(piece) == ReadingChoice::Utf8Check::Invalid)
                return std::nullopt;
            offset += piece.size();
        }
        return plan;
    }
    const QByteArray declared =
        ReadingChoice::readingName(ReadingChoice::charsetForLabel(plan.declared));
    if (declared != "CP932" && declared != "UTF-8" && declared != "EUC-JP")
        return std::nullopt;
    bool utf8 = true;
    bool eucJp = true;
    for (qint64 offset = 0; offset < size;) {
        const QByteArray piece = offset == 0 ? head : nextPiece(fd, size, offset, ok);
        if (!ok)
            return std::nullopt;
        if (piece.contains('\0')) {
            plan.branch = RewriteBranch::Unreadable;
            return plan;
        }
        if (piece.contains('\x1B'))
            return std::nullopt;
        utf8 = utf8 && ReadingChoice::checkUtf8(piece) != ReadingChoice::Utf8Check::Invalid;
        eucJp = eucJp && ReadingChoice::eucJpBytes(piece);
        offset += piece.size();
    }
    // Another reading is possible: the whole-page road weighs them.
    if (utf8 || eucJp)
        return std::nullopt;
    plan.charset = "CP932";
    const std::optional<DeclarationSpan> xml = DeclarationLocator::locateXmlEncoding(view);
    if (xml && xml->end < raw->key)
        plan.valueSpans.push_back({qint64(xml->start), qint64(xml->end)});
    plan.valueSpans.push_back({qint64(raw->key), qint64(raw->key)}); // the key alone first
    plan.valueSpans.push_back({qint64(raw->start), qint64(raw->end)});
    return plan;
}

PageStream::Outcome PageStream::write(int fd, qint64 size, const RewritePlan& plan, int out)
{
    QByteArray buffer(3 * kPiece + 16 + 5 * qsizetype(plan.valueSpans.size()), Qt::Uninitialized);
    const auto flush = [&](unsigned char* end) {
        const char* p = buffer.constData();
        return platform::posix_io::writeAll(out, p, reinterpret_cast<char*>(end) - p);
    };
    auto* o = reinterpret_cast<unsigned char*>(buffer.data());
    *o++ = 0xEF;
    *o++ = 0xBB;
    *o++ = 0xBF;
    char16_t last = 0;
    size_t span = 0;
    bool ok = false;
    for (qint64 offset = 0; offset < size;) {
        const QByteArray piece = nextPiece(fd, size, offset, ok);
        if (!ok)
            return Outcome::Failed;
        const qint64 end = offset + piece.size();
        qint64 at = offset;
        // The values to change lie near the top; each is replaced where it begins.
        while (span < plan.valueSpans.size() && plan.valueSpans[span].first < end) {
            const auto [from, to] = plan.valueSpans[span];
            if (to > end)
                return Outcome::NotCp932;
            o = Cp932Decoder::writeUtf8CrLf(QByteArrayView(piece).sliced(at - offset, from - at), o,
                                            last);
            if (!o)
                return Outcome::NotCp932;
            if (to > from) {
                std::memcpy(o, "UTF-8", 5);
                o += 5;
                last = '8';
            }
            at = to;
            ++span;
        }
        o = Cp932Decoder::writeUtf8CrLf(QByteArrayView(piece).sliced(at - offset), o, last);
        if (!o)
            return Outcome::NotCp932;
        if (!flush(o))
            return Outcome::Failed;
        o = reinterpret_cast<unsigned char*>(buffer.data());
        offset = end;
    }
    if (last != '\r' && last != '\n') {
        *o++ = '\r';
        *o++ = '\n';
    }
    return flush(o) ? Outcome::Written : Outcome::Failed;
}

} // namespace recodio
