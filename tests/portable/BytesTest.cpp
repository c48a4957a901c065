// SPDX-License-Identifier: GPL-3.0-or-later
#include "portable/LittleEndian.h"
#include "portable/Utf8Scan.h"

#include <QByteArray>

#include <gtest/gtest.h>

// Checks two byte-level helpers: a scan that tells well-formed UTF-8 from stray bytes, and the
// reading and writing of little-endian numbers. The scan runs twice over each sample, once to the
// end for the full counts and once stopping at the first stray byte. The number tests compare
// exact byte sequences, so the results do not depend on the byte order of the machine.
TEST(Utf8Scan, CountsWellFormedCharactersAndStrayBytes)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        // Counts characters of two bytes or more; ASCII is in neither count, so abc with a line
        // end gives 0 and 0.
        qsizetype valid;
        // Counts each byte that can belong to no character, so C0 AF gives 2 and F4 90 80 80 gives
        // 4. A sequence that begins correctly but is cut short counts once: E3 81 at the end gives
        // 1, not 2.
        qsizetype invalid;
    };
    for (const Case& c : {
             Case{"ASCII", "abc\r\n", 0, 0},
             Case{"two bytes", "\xC2\x80", 1, 0},
             Case{"hiragana", "\xE3\x81\x82\xE3\x81\x84", 2, 0},
             Case{"last before the surrogates", "\xED\x9F\xBF", 1, 0},
             Case{"first after the surrogates", "\xEE\x80\x80", 1, 0},
             Case{"four bytes", "\xF0\xA0\xAE\xB7", 1, 0},
             Case{"U+10FFFF", "\xF4\x8F\xBF\xBF", 1, 0},
             Case{"overlong two bytes", "\xC0\xAF", 0, 2},
             Case{"overlong three bytes", "\xE0\x80\xAF", 0, 3},
             Case{"overlong four bytes", "\xF0\x80\x80\xAF", 0, 4},
             Case{"high surrogate", "\xED\xA0\x80", 0, 3},
             Case{"low surrogate", "\xED\xBF\xBF", 0, 3},
             Case{"above U+10FFFF", "\xF4\x90\x80\x80", 0, 4},
             Case{"no lead byte F5", "\xF5\x80\x80\x80", 0, 4},
             Case{"lone continuation", "a\x80z", 0, 1},
             Case{"cut short at the end", "\xE3\x81\x82\xE3\x81", 1, 1},
             Case{"cut short by ASCII",
                  "\xE3\x81"
                  "a\xE3\x81\x82",
                  1, 1},
             Case{"Shift_JIS", "\x82\xA0\x82\xA2", 0, 4},
         }) {
        const portable::Utf8Scan scan = portable::scanUtf8(c.bytes);
        EXPECT_EQ(scan.valid, c.valid) << c.what;
        EXPECT_EQ(scan.invalid, c.invalid) << c.what;
        // A stop at the first stray byte finds one, or none where there is none.
        const portable::Utf8Scan first =
            portable::scanUtf8(c.bytes, portable::Utf8ScanEnd::AtFirstInvalid);
        EXPECT_EQ(first.invalid, c.invalid > 0 ? 1 : 0) << c.what;
    }
}

TEST(LittleEndian, PutsAndAppendsTheLowByteFirst)
{
    QByteArray header(6, '\0');
    portable::putLe32(header.data(), 0x12345678);
    // Starts right after the four bytes of the first number; the put functions write in place and
    // need the room to be there already.
    portable::putLe16(header.data() + 4, 0xABCD);
    EXPECT_EQ(header, QByteArray("\x78\x56\x34\x12\xCD\xAB", 6));
    // The append functions grow the array instead, and what it already holds stays in front.
    QByteArray out("BM");
    portable::appendLe16(out, 0xABCD);
    portable::appendLe32(out, 0x12345678);
    EXPECT_EQ(out, QByteArray("BM\xCD\xAB\x78\x56\x34\x12", 8));
}

TEST(LittleEndian, GetsReadTheLowByteFirstAtAnyOffset)
{
    // One byte ahead, so that no read is aligned; bytes with the top bit set stay unsigned.
    const QByteArray bytes("\x00\x78\x56\x34\x12\xFE\xFF\xFF\xFF", 9);
    struct Case {
        // At 3 the bytes are 34 12 FE FF, which read as 0x1234 and 0xFFFE1234. The largest offset,
        // 5, lets the four-byte read end on the last of the nine bytes.
        int at;
        quint16 le16;
        quint32 le32;
    };
    for (const Case& c : {
             Case{1, 0x5678, 0x12345678},
             Case{3, 0x1234, 0xFFFE1234},
             Case{5, 0xFFFE, 0xFFFFFFFE},
         }) {
        EXPECT_EQ(portable::getLe16(bytes.constData() + c.at), c.le16) << c.at;
        EXPECT_EQ(portable::getLe32(bytes.constData() + c.at), c.le32) << c.at;
    }
}
