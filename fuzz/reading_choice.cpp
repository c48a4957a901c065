// SPDX-License-Identifier: GPL-3.0-or-later
// The reading of a page without mark: a reading is never a text that does not give the bytes
// back, and the UTF-8 check agrees with the strict decoder.
#include "converter/ReadingChoice.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using recodio::ReadingChoice;
    const auto [label, bytes] = fuzz::twoParts(fuzz::bytesOf(data, size));
    const ReadingChoice::Choice choice =
        ReadingChoice::choose(bytes, ReadingChoice::charsetForLabel(QString::fromLatin1(label)));
    if (choice.reading && choice.reading->charset == "UTF-8")
        fuzz::expect(choice.reading->text.toUtf8() == bytes, "a UTF-8 reading is the bytes");
    const bool valid = ReadingChoice::checkUtf8(bytes) != ReadingChoice::Utf8Check::Invalid;
    fuzz::expect(valid == ReadingChoice::decodeUtf8(bytes).has_value(), "one UTF-8 rule");
    return 0;
}
