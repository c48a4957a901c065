// SPDX-License-Identifier: GPL-3.0-or-later
#include "converter/ReadingChoice.h"

#include "converter/Cp932Decoder.h"
#include "portable/CharsetDetector.h"
#include "portable/TextCodec.h"
#include "portable/Utf8Scan.h"

#include <QList>
#include <QStringDecoder>

#include <algorithm>
#include <iconv.h>

namespace recodio
{

namespace
{

// ISO-2022-JP as browsers decode it, refusing what they refuse: glibc passes an unknown escape
// or an unassigned pair through as text. Its two sets are ASCII (ESC ( B) or JIS X 0201 Roman
// (ESC ( J), JIS X 0208 (ESC $ @, ESC $ B) and half-width katakana (ESC ( I); the pairs of
// JIS X 0208 are read as the EUC-JP bytes they are with the high bits set.
std::optional<QString> decodeIso2022Jp(const QByteArray& bytes)
{
    enum class Set { Ascii, Roman, Katakana, Kanji } set = Set::Ascii;
    QString text;
    text.reserve(bytes.size());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0x1B) {
            if (i + 2 >= n)
                return std::nullopt;
            const char a = bytes[i + 1];
            const char c = bytes[i + 2];
            if (a == '(' && c == 'B')
                set = Set::Ascii;
            else if (a == '(' && c == 'J')
                set = Set::Roman;
            else if (a == '(' && c == 'I')
                set = Set::Katakana;
            else if (a == '$' && (c == '@' || c == 'B'))
                set = Set::Kanji;
            else
                return std::nullopt;
            i += 3;
            continue;
        }
        if (b >= 0x80 || b == 0x0E || b == 0x0F)
            return std::nullopt;
        if (set == Set::Kanji) {
            qsizetype end = i;
            while (end < n && bytes[end] != '\x1B')
                ++end;
            QByteArray euc = bytes.mid(i, end - i);
            if (euc.size() % 2 != 0)
                return std::nullopt;
            for (char& ch : euc) {
                const auto k = static_cast<unsigned char>(ch);
                if (k < 0x21 || k > 0x7E)
                    return std::nullopt;
                ch = static_cast<char>(k | 0x80);
            }
            const std::optional<QString> kanji = portable::decodeStrict(euc, "EUC-JP");
            if (!kanji || kanji->size() != euc.size() / 2)
                return std::nullopt;
            text += *kanji;
            i = end;
            continue;
        }
        if (set == Set::Katakana) {
            if (b < 0x21 || b > 0x5F)
                return std::nullopt;
            text += QChar(char16_t(0xFF61 + (b - 0x21)));
        } else if (set == Set::Roman && b == 0x5C) {
            text += QChar(char16_t(0x00A5));
        } else if (set == Set::Roman && b == 0x7E) {
            text += QChar(char16_t(0x203E));
        } else {
            text += QChar(char16_t(b));
        }
        ++i;
    }
    return text;
}

std::optional<QString> decodeAs(const QByteArray& bytes, const QByteArray& charset)
{
    const QByteArray upper = charset.toUpper();
    if (upper == "ISO-2022-JP" || upper == "CSISO2022JP")
        return decodeIso2022Jp(bytes);
    if (charset == "CP932")
        return Cp932Decoder::decode(bytes);
    if (charset == "UTF-8")
        return ReadingChoice::decodeUtf8(bytes);
    if (charset.toUpper() == "EUC-JP" && !ReadingChoice::eucJpBytes(bytes))
        return std::nullopt;
    return portable::decodeStrict(bytes, charset.constData());
}

bool iconvKnows(const QByteArray& name)
{
    const iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

enum class Script { Neutral, Japanese, Foreign };

// What a character says about a reading of a Japanese school page. Letters of Latin, Greek,
// Cyrillic and the scripts after them, controls and private-use characters are what Japanese
// bytes become when read in the wrong encoding.
Script scriptOf(char16_t c)
{
    if (c < 0x20)
        return (c == '\t' || c == '\n' || c == '\r' || c == '\f') ? Script::Neutral
                                                                  : Script::Foreign;
    if (c <= 0x80) // 0x80 is how browsers read that byte of a Shift_JIS page
        return Script::Neutral;
    if (c < 0x800)
        return Script::Foreign;
    if ((c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
        (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF9F) ||
        (c >= 0xFFE0 && c <= 0xFFE5))
        return Script::Japanese;
    if ((c >= 0xE000 && c <= 0xF8FF) || c == 0xFFFD)
        return Script::Foreign;
    return Script::Neutral;
}

struct Tally {
    qsizetype japanese = 0;
    qsizetype foreign = 0;
    bool japaneseLike() const { return japanese > foreign; }
};

Tally tally(QStringView text)
{
    Tally t;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80 && c >= 0x20)
            continue;
        // A half-width comma or middle dot before half-width kana is how EUC-JP kana read in
        // code page 932 (A4 xx, A5 xx): one such pair per character.
        if ((c == 0xFF64 || c == 0xFF65) && i + 1 < n && text[i + 1].unicode() >= 0xFF66 &&
            text[i + 1].unicode() <= 0xFF9F) {
            ++t.foreign;
            continue;
        }
        switch (scriptOf(c)) {
        case Script::Japanese:
            ++t.japanese;
            break;
        case Script::Foreign:
            ++t.foreign;
            break;
        case Script::Neutral:
            break;
        }
    }
    return t;
}

// A UTF-8 reading made of Latin letters and signs ("©" in a footer, "é" in a name) is
// plausible too; its bytes read in code page 932 as half-width katakana.
bool latinLetters(QStringView text)
{
    bool any = false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < 0x80)
            continue;
        const bool latin =
            (c >= 0xA0 && c <= 0x17F) || (c >= 0x2010 && c <= 0x203A) || c == 0x20AC || c == 0x2122;
        if (!latin)
            return false;
        any = true;
    }
    return any;
}

enum class LabelKind { Japanese, Latin, Utf8, Foreign };

bool japaneseName(const QByteArray& readingName)
{
    return readingName == "CP932" || readingName.contains("JIS") || readingName.contains("JP");
}

LabelKind kindOf(const QByteArray& declared)
{
    const QByteArray name = ReadingChoice::readingName(declared);
    if (name == "UTF-8")
        return LabelKind::Utf8;
    if (japaneseName(name))
        return LabelKind::Japanese;
    if (name == "CP1252" || name == "ISO-8859-15" || name == "ISO8859-15" || name == "LATIN-9")
        return LabelKind::Latin;
    return LabelKind::Foreign;
}

// The encodings a page without byte-order mark may be in: the declared one first, then those
// Japanese pages are really found in. ISO-2022-JP only counts when it has escapes to show.
QList<QByteArray> candidates(const QByteArray& bytes, const QByteArray& declared)
{
    QList<QByteArray> names = {declared, "CP932", "UTF-8", "EUC-JP"};
    if (bytes.contains('\x1B'))
        names << "ISO-2022-JP";
    QList<QByteArray> unique;
    QList<QByteArray> seen;
    for (const QByteArray& name : names) {
        const QByteArray key = ReadingChoice::readingName(name);
        if (!seen.contains(key)) {
            seen << key;
            unique << name;
        }
    }
    return unique;
}

struct Candidate {
    QByteArray charset;
    QString text;
    Tally tally;
    bool latin = false;
    bool plausible() const { return tally.japaneseLike() || latin; }
};

ReadingChoice::Choice chosen(Candidate& c)
{
    return {ReadingChoice::Reading{c.charset, std::move(c.text)}, RewriteBranch::Unreadable};
}

ReadingChoice::Choice kept(RewriteBranch why)
{
    return {std::nullopt, why};
}

} // namespace

ReadingChoice::Utf8Check ReadingChoice::checkUtf8(QByteArrayView bytes)
{
    const portable::Utf8Scan scan =
        portable::scanUtf8(bytes, portable::Utf8ScanEnd::AtFirstInvalid);
    if (scan.invalid > 0)
        return Utf8Check::Invalid;
    return scan.valid > 0 ? Utf8Check::Valid : Utf8Check::Ascii;
}

std::optional<QString> ReadingChoice::decodeUtf8(QByteArrayView bytes)
{
    if (checkUtf8(bytes) == Utf8Check::Invalid)
        return std::nullopt;
    // Validated already; a mark at the start of the body is text and stays.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return QString(decoder.decode(bytes));
}

std::optional<QString> ReadingChoice::decodeUtf16(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size() / 2;
    QString text(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char a = p[2 * i];
        const unsigned char b = p[2 * i + 1];
        o[i] = bigEndian ? char16_t(a << 8 | b) : char16_t(b << 8 | a);
    }
    // A lone surrogate has no UTF-8 form.
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(o[i])) {
            if (i + 1 >= n || !QChar::isLowSurrogate(o[i + 1]))
                return std::nullopt;
            ++i;
        } else if (QChar::isLowSurrogate(o[i])) {
            return std::nullopt;
        }
    }
    return text;
}

// glibc reads the bytes 0x80 to 0xA0 of EUC-JP as C1 controls, so that Shift_JIS text would
// pass as EUC-JP; browsers refuse them, and so do we.
bool ReadingChoice::eucJpBytes(QByteArrayView bytes)
{
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b != 0x8E && b != 0x8F && (b < 0xA1 || b > 0xFE))
            return false;
    }
    return true;
}

bool ReadingChoice::hasIso2022JpEscapes(QByteArrayView bytes)
{
    for (qsizetype i = bytes.indexOf('\x1B'); i >= 0 && i + 2 < bytes.size();
         i = bytes.indexOf('\x1B', i + 1)) {
        const char a = bytes[i + 1];
        const char b = bytes[i + 2];
        if ((a == '$' && (b == '@' || b == 'B')) ||
            (a == '(' && (b == 'J' || b == 'I' || b == 'B')))
            return true;
    }
    return false;
}

QByteArray ReadingChoice::readingName(QByteArray name)
{
    name = name.toUpper();
    if (name == "SHIFT_JIS" || name == "WINDOWS-31J" || name == "CP932")
        return "CP932";
    if (name == "WINDOWS-1252" || name == "ISO-8859-1")
        return "CP1252";
    return name;
}

bool ReadingChoice::onlyCp932(const QByteArray& bytes, const QByteArray& declared)
{
    // Pages that choose() weighs with more than the decoders: its careful road decides them.
    if (hasIso2022JpEscapes(bytes) || kindOf(declared) == LabelKind::Foreign)
        return false;
    for (const QByteArray& name : candidates(bytes, declared)) {
        if (readingName(name) == "CP932")
            continue;
        if (readingName(name) == "UTF-8") {
            if (checkUtf8(bytes) != Utf8Check::Invalid)
                return false;
        } else if (decodeAs(bytes, name)) {
            return false;
        }
    }
    return true;
}

ReadingChoice::Choice ReadingChoice::choose(const QByteArray& bytes, const QByteArray& declared)
{
    // Escape sequences are ISO-2022-JP's whatever the label says: read as that, or not at all.
    if (hasIso2022JpEscapes(bytes)) {
        const QByteArray name = readingName(declared) == "ISO-2022-JP" ? declared : "ISO-2022-JP";
        std::optional<QString> text = decodeAs(bytes, name);
        if (!text)
            return kept(RewriteBranch::Unreadable);
        return {Reading{name, std::move(*text)}, RewriteBranch::Unreadable};
    }
    QList<Candidate> readings;
    bool declaredReads = false;
    for (const QByteArray& name : candidates(bytes, declared)) {
        std::optional<QString> text = decodeAs(bytes, name);
        if (!text)
            continue;
        declaredReads = declaredReads || readingName(name) == readingName(declared);
        const bool same = std::any_of(readings.cbegin(), readings.cend(),
                                      [&](const Candidate& r) { return r.text == *text; });
        if (!same)
            readings.append({name, std::move(*text), {}, false});
    }
    if (readings.isEmpty())
        return kept(RewriteBranch::Unreadable);
    for (Candidate& r : readings) {
        r.tally = tally(r.text);
        r.latin = readingName(r.charset) == "UTF-8" && latinLetters(r.text);
    }
    const auto detected = [&] {
        return readingName(portable::CharsetDetector::detect(bytes).name);
    };

    // A foreign label that does not fit the bytes says nothing of them: only a Japanese or a
    // UTF-8 reading can stand in, when it is the only one and the detector names it too.
    if (kindOf(declared) == LabelKind::Foreign && !declaredReads) {
        readings.removeIf([](const Candidate& r) {
            const QByteArray name = readingName(r.charset);
            return !r.plausible() || !(japaneseName(name) || name == "UTF-8");
        });
        if (readings.size() != 1 || readingName(readings.first().charset) != detected())
            return kept(RewriteBranch::Ambiguous);
        return chosen(readings.first());
    }

    if (readings.size() == 1)
        return chosen(readings.first());
    if (std::any_of(readings.cbegin(), readings.cend(),
                    [](const Candidate& r) { return r.plausible(); }))
        readings.removeIf([](const Candidate& r) { return !r.plausible(); });
    if (readings.size() == 1)
        return chosen(readings.first());
    const QByteArray verdict = detected();
    // Latin letters in UTF-8 against half-width katakana: the detector alone does not settle
    // it, the label must name the same reading.
    const bool latinAgainstKana =
        std::any_of(readings.cbegin(), readings.cend(), [](const Candidate& r) { return r.latin; });
    for (Candidate& r : readings) {
        const QByteArray name = readingName(r.charset);
        if (name == verdict && (!latinAgainstKana || name == readingName(declared)))
            return chosen(r);
    }
    return kept(RewriteBranch::Ambiguous);
}

bool ReadingChoice::namesUtf8(const QString& value)
{
    // The labels browsers take for UTF-8, in any letter case.
    static const QStringList names = {"utf-8",         "utf8",          "unicode-1-1-utf-8",
                                      "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};
    return names.contains(value.trimmed().toLower());
}

QByteArray ReadingChoice::charsetForLabel(const QString& value)
{
    if (value.contains(QLatin1String("Shift_JIS")))
        return "CP932";
    const QString label = value.trimmed().toLower();
    static const QStringList cp932 = {"shift_jis",  "shift-jis",   "sjis",  "x-sjis", "ms_kanji",
                                      "csshiftjis", "windows-31j", "cp932", "ms932",  "x-ms-cp932"};
    // Browsers read these as windows-1252, and so do the pages' authors.
    static const QStringList latin = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1",
                                      "us-ascii",   "ascii",     "cp819",      "ibm819"};
    // A page that reached us as bytes of ASCII is not UTF-16; browsers read it as UTF-8.
    static const QStringList utf16 = {"utf-16", "utf-16le", "utf-16be"};
    if (label.isEmpty() || cp932.contains(label))
        return "CP932";
    if (latin.contains(label))
        return "CP1252";
    if (namesUtf8(value) || utf16.contains(label))
        return "UTF-8";
    if (label == QLatin1String("x-euc-jp") || label == QLatin1String("eucjp"))
        return "EUC-JP";
    const QByteArray name = label.toLatin1();
    return iconvKnows(name) ? name : QByteArray("CP932");
}

} // namespace recodio
