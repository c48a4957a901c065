#include "platform/FileCopier.h"

namespace platform {

// Filled in by the copy engine's own change.
void FileCopier::copy(const CopyRequest&) {}

} // namespace platform
