// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace gallerio
{

// Pictures above this many pixels are declined from the header, before any pixel memory is
// taken: 64 megapixels covers every camera a classroom has (8000 x 8000), and the 65,500 x 65,500
// headers of a damaged file would otherwise ask for gigabytes.
inline constexpr std::int64_t kMaxPicturePixels = 64LL * 1024 * 1024;

} // namespace gallerio
