// SPDX-License-Identifier: GPL-3.0-or-later
// Memo files as pupils and other programs leave them: both readers, and a memo saved from the
// pane reads back as the text it was saved from.
#include "fuzz/FuzzSupport.h"
#include "launcher/works/MemoFile.h"
#include "portable/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const gallerio::MemoText detected = gallerio::decodeMemoDetecting(bytes);
    (void)gallerio::decodeMemoUtf8(bytes);
    // A lossy reading (bytes that stand for no character) is saved with its old bytes kept
    // beside it; any other reading is saved and read back unchanged.
    const QString pane = detected.text;
    if (detected.lossy)
        return 0;
    const std::optional<QString> back = gallerio::decodeMemoUtf8(gallerio::memoBytes(pane));
    fuzz::expect(back.has_value(), "a saved memo reads as UTF-8");
    fuzz::expect(gallerio::memoBytes(*back) == gallerio::memoBytes(pane),
                 "a saved memo reads back as the text it was saved from");
    return 0;
}
