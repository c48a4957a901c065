// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace testing_support
{

// A small file system of the test's own, as a USB stick or a full disk is: a tmpfs, which only
// root may mount. Unmounted when it goes.
class SmallDisk
{
public:
    SmallDisk() = default;
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk();

    // Mounts a tmpfs of size ("8m") at folder, made when missing; empty when mounted, else why not.
    QString mount(const QString& folder, const char* size);

    // Fills the file system to its last byte (the last write fails with ENOSPC), then frees the
    // given number of bytes; false when any of it failed.
    bool fill(qint64 free) const;

private:
    QString m_path;
};

} // namespace testing_support
