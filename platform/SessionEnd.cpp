// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SessionEnd.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform
{

namespace
{

// The socket pair of the self-pipe: a signal handler may only write a byte.
int s_pair[2] = {-1, -1};
std::atomic<SessionEnd*> s_holder{nullptr};
// An atexit handler cannot be taken back, so it is registered once for the process and serves
// later holders too.
bool s_atExitRegistered = false;

void onSignal(int number)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(s_pair[1], &byte, 1);
    errno = saved;
}

void handle(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Lets interrupted system calls resume where the system allows it, instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

} // namespace

SessionEnd::SessionEnd()
{
    SessionEnd* none = nullptr;
    // A second object beside a living holder gets no notifier, so its ok() is false.
    if (!s_holder.compare_exchange_strong(none, this))
        return;
    // The pair is never closed; a later holder uses it again.
    if (s_pair[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_pair) != 0) {
            s_holder = nullptr;
            return;
        }
        ::fcntl(s_pair[1], F_SETFL, ::fcntl(s_pair[1], F_GETFL) | O_NONBLOCK);
    }
    m_notifier = std::make_unique<QSocketNotifier>(s_pair[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SessionEnd::readSignal);
    handle(onSignal);
    if (!s_atExitRegistered)
        s_atExitRegistered = std::atexit(&SessionEnd::atExit) == 0;
}

SessionEnd::~SessionEnd()
{
    if (s_holder == this) {
        release();
        s_holder = nullptr;
    }
}

void SessionEnd::release()
{
    if (s_holder == this)
        handle(SIG_DFL);
}

void SessionEnd::readSignal()
{
    char byte = 0;
    // Takes one byte for each activation; if more are waiting, the notifier fires again.
    if (::read(s_pair[0], &byte, 1) == 1)
        emit terminationRequested(static_cast<unsigned char>(byte));
}

void SessionEnd::atExit()
{
    // Clearing the holder before the call means the callback runs at most once from here.
    if (SessionEnd* holder = s_holder.exchange(nullptr); holder && holder->m_onExit)
        holder->m_onExit();
}

} // namespace platform
