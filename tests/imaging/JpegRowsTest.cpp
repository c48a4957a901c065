// SPDX-License-Identifier: GPL-3.0-or-later
// The sheet decodes only the JPEG rows its sampling reads; its tiles must equal those of a full
// decode for every sampling layout, coding mode and size.

#include "launcher/imaging/BitmapResize.h"
#include "launcher/imaging/PictureDecoder.h"
#include "launcher/imaging/PictureLibrary.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/TestJpeg.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using gallerio::PictureDecoder;
using gallerio::PictureLibrary;

namespace
{

// Takes the same JPEG bytes down two roads and compares what comes out. One road writes the bytes
// to a file and asks the library for its tile; the other decodes the whole picture from memory and
// shrinks it bilinearly to 50 x 36. Each road turns a platform::FileError into a failed Outcome
// with a null tile, so refusals can be compared as well as pixels. The tests feed both roads sound
// pictures first, then cut and bit-flipped ones.
struct Outcome {
    bool failed = false;
    QImage tile;
};

class JpegRowsTest : public ::testing::Test
{
protected:
    // The file is overwritten on each call while m_library lives through the whole test, so a tile
    // held over from earlier bytes under this path would show up as a mismatch.
    Outcome skipping(const QByteArray& jpeg)
    {
        imaging_test::writeBytes(m_path, jpeg);
        try {
            return {false, m_library.tile(m_path)};
        } catch (const platform::FileError&) {
            return {true, {}};
        }
    }
    Outcome reference(const QByteArray& jpeg)
    {
        try {
            return {false,
                    gallerio::BitmapResize_Bilinear(
                        PictureDecoder::decodeFullSize(jpeg, PictureDecoder::Kind::Jpeg, m_path),
                        50, 36)};
        } catch (const platform::FileError&) {
            return {true, {}};
        }
    }

    QTemporaryDir m_dir;
    // Members are built in the order they are declared: m_path needs m_dir, and m_library takes
    // m_fs, so neither pair may be swapped.
    QString m_path = m_dir.path() + "/picture.jpg";
    platform::FileSystem m_fs;
    PictureLibrary m_library{m_fs};
};

} // namespace

TEST_F(JpegRowsTest, SkippedRowsGiveTheTilesOfAFullDecode)
{
    const struct {
        const char* layout;
        imaging_test::JpegOptions options;
    } layouts[] = {
        {"4:2:0", {.h = 2, .v = 2}},
        {"4:2:2", {.h = 2, .v = 1}},
        {"4:4:0", {.h = 1, .v = 2}},
        {"4:4:4", {.h = 1, .v = 1}},
        {"4:1:1", {.h = 4, .v = 1}},
        {"grey", {.h = 1, .v = 1, .grey = true}},
        {"grey 2x2", {.h = 2, .v = 2, .grey = true}},
        {"4:4:4 in 1x2 groups", {.h = 1, .v = 2, .chromaH = 1, .chromaV = 2}},
        {"4:2:2 in 1x2 groups", {.h = 2, .v = 2, .chromaH = 1, .chromaV = 2}},
        {"4:4:0 in 1x4 groups", {.h = 1, .v = 4, .chromaH = 1, .chromaV = 2}},
        {"cmyk", {.h = 1, .v = 1, .cmyk = true}},
    };
    // Odd heights, heights that are no multiple of the block rows, pictures smaller than the
    // tile (rows read twice), and one long enough for skips across many block rows.
    const QSize sizes[] = {{53, 37}, {120, 91}, {401, 301}, {30, 13}, {64, 1}, {333, 1001}};
    int seed = 0;
    for (const auto& layout : layouts) {
        for (const bool progressive : {false, true}) {
            for (const int restart : {0, 1}) {
                // Progressive pictures run only without restarts, which leaves three codings per
                // layout: 11 layouts x 3 codings x 6 sizes make 198 pictures, each with its own
                // seed.
                if (progressive && restart)
                    continue;
                for (const QSize size : sizes) {
                    imaging_test::JpegOptions o = layout.options;
                    o.progressive = progressive;
                    o.restartRows = restart;
                    const QByteArray jpeg = imaging_test::encodeJpeg(
                        imaging_test::detailedPicture(size.width(), size.height(), ++seed), o);
                    const Outcome fast = skipping(jpeg);
                    const Outcome full = reference(jpeg);
                    // Two refusals would hold two null tiles, which compare equal, so success has
                    // to be settled before the comparison means anything.
                    ASSERT_FALSE(full.failed);
                    ASSERT_FALSE(fast.failed);
                    EXPECT_EQ(fast.tile, full.tile)
                        << layout.layout << (progressive ? " progressive " : " baseline ")
                        << "restart " << restart << " " << size.width() << "x" << size.height();
                }
            }
        }
    }
}

TEST_F(JpegRowsTest, DamagedDataFailsAlikeOnBothRoads)
{
    // Truncations and flipped bits: both roads refuse the picture, or both draw the same tile.
    std::uint32_t state = 12345;
    int failures = 0;
    int checked = 0;
    for (const bool progressive : {false, true}) {
        const QByteArray good = imaging_test::encodeJpeg(imaging_test::detailedPicture(160, 123, 9),
                                                         {.progressive = progressive});
        // Even the last cut, which takes only three bytes off the end, must be refused by both
        // roads: skipping rows may not hide that the data stops early.
        for (int cut : {2, 100, 400, int(good.size()) / 2, int(good.size()) - 3}) {
            const QByteArray data = good.left(cut);
            const Outcome fast = skipping(data);
            const Outcome full = reference(data);
            EXPECT_TRUE(fast.failed && full.failed) << "cut at " << cut;
        }
        for (int round = 0; round < 60; ++round) {
            QByteArray data = good;
            for (int flip = 0; flip < 1 + round % 3; ++flip) {
                // The fixed start value and wrapping 32-bit arithmetic give the same damage on
                // every run. The first step yields 87628868: bits 4 to 6 hold 4, so the mask is
                // 16, and the offset comes from 87628868 >> 8 = 342300, modulo the size less two.
                state = state * 1664525u + 1013904223u;
                // Starting at 2 spares the JPEG start marker, so the damage lies behind it.
                const int at = 2 + static_cast<int>((state >> 8) % std::uint32_t(data.size() - 2));
                data[at] = static_cast<char>(data[at] ^ (1 << ((state >> 4) & 7)));
            }
            const Outcome fast = skipping(data);
            const Outcome full = reference(data);
            ++checked;
            failures += full.failed ? 1 : 0;
            ASSERT_EQ(fast.failed, full.failed) << "round " << round;
            if (!full.failed) {
                EXPECT_EQ(fast.tile, full.tile) << "round " << round;
            }
        }
    }
    EXPECT_GT(failures, 0) << "of " << checked; // the flips did reach damage that is refused
}
