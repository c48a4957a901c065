// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform
{

// The one owner of an open file or folder descriptor of ours: closed on every path out of the
// scope that holds it, or at the moment close() says, and nowhere else.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { close(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Gives up ownership without closing.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd = -1)
    {
        close();
        m_fd = fd;
    }
    // Closes now: 0, or -1 with errno set (a write that a network client had held back may fail
    // only here). The descriptor is gone either way.
    int close();

private:
    int m_fd = -1;
};

} // namespace platform
