// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace recodio
{

// What the rewrite does with one file.
enum class RewriteBranch {
    ShiftJis,      // the value names Shift_JIS: rewritten, logged by name
    AlreadyUtf8,   // the value names UTF-8 and the bytes are UTF-8: keeps its bytes, not logged
    Other,         // any other value, or UTF-8 over bytes that are not: rewritten, logged with
                   // "【その他】"
    NoDeclaration, // no "charset=" with a value that ends: keeps its bytes, not logged
    Unreadable,    // no encoding reads it whole (or it holds NUL): keeps its bytes
    Ambiguous,     // several readings are plausible and nothing tells them apart: keeps its bytes
};

} // namespace recodio
