// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

struct uchardet;

namespace portable
{

// A maintained statistical detector (uchardet) behind a small interface: bytes in, the name of
// the encoding they most likely are in out. Its verdict is a judgement, not a decode: callers
// that must not change a text still check it with a strict decoder.
class CharsetDetector
{
public:
    struct Verdict {
        // The detector's own name in iconv spelling ("SHIFT_JIS", "EUC-JP", "UTF-8", "ASCII",
        // "WINDOWS-1252", …); empty when it found nothing it could name.
        QByteArray name;
        // From 0 to 1. The library on Debian 12 gives no figure of its own: then a named
        // verdict is 1 and an empty one 0.
        float confidence = 0;

        bool isKnown() const { return !name.isEmpty(); }
    };

    CharsetDetector();
    ~CharsetDetector();
    CharsetDetector(const CharsetDetector&) = delete;
    CharsetDetector& operator=(const CharsetDetector&) = delete;

    // For input read in pieces; finish() gives the verdict and readies the detector for the
    // next input.
    void feed(QByteArrayView bytes);
    Verdict finish();

    // One whole input at once.
    static Verdict detect(QByteArrayView bytes);

private:
    uchardet* m_detector;
};

} // namespace portable
