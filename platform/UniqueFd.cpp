// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/UniqueFd.h"

#include <unistd.h>

namespace platform
{

int UniqueFd::close()
{
    if (m_fd < 0)
        return 0;
    const int fd = m_fd;
    m_fd = -1;
    // Never retried: Linux has released the descriptor even when close answers EINTR.
    return ::close(fd);
}

} // namespace platform
