// SPDX-License-Identifier: GPL-3.0-or-later
// Linked into the test programs of the ThreadSanitizer build only.
//
// Debian's Qt is not built with ThreadSanitizer: QThreadPool hands a task to its thread, and
// reports its end to waitForDone(), through Qt's own futex mutex, which the sanitizer cannot see.
// It would then report every capture of a task as racing with the task's run. These definitions
// take the place of Qt's for the test programs: they tell the sanitizer what Qt guarantees (a
// start happens before the task's run, the task's end before waitForDone() returns) and call
// Qt's own functions for the rest. Each task has its own token, so that a race between a task
// and what its starter does after starting it is still reported.

#include <QRunnable>
#include <QThreadPool>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <sanitizer/tsan_interface.h>

namespace
{

template <typename Function> Function qtOwn(const char* symbol)
{
    // The next definition after this program's own: the one in Qt's library.
    static_assert(sizeof(Function) == sizeof(void*));
    void* found = dlsym(RTLD_NEXT, symbol);
    if (!found)
        std::abort();
    Function function;
    std::memcpy(&function, &found, sizeof function);
    return function;
}

// A task as Qt runs it: it takes over its starter's writes before running (its own address is
// read before anything of it is), and gives its own to whoever waits for the pool.
struct HandedOffTask {
    QThreadPool* pool;
    std::function<void()> task;
    void operator()()
    {
        __tsan_acquire(this);
        task();
        __tsan_release(pool);
    }
};

// A runnable as Qt runs it: it takes over its starter's writes before running, and gives its own
// to whoever waits for the pool.
class HandedOffRunnable : public QRunnable
{
public:
    HandedOffRunnable(QThreadPool* pool, QRunnable* task) : m_pool(pool), m_task(task) {}
    ~HandedOffRunnable() override
    {
        if (m_task->autoDelete())
            delete m_task;
    }
    void run() override
    {
        __tsan_acquire(this);
        m_task->run();
        __tsan_release(m_pool);
    }

private:
    QThreadPool* m_pool;
    QRunnable* m_task;
};

} // namespace

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    using Start = void (*)(QThreadPool*, std::function<void()>, int);
    static const Start start = qtOwn<Start>("_ZN11QThreadPool5startESt8functionIFvvEEi");
    std::function<void()> run = HandedOffTask{this, std::move(functionToRun)};
    // The task's own address is its token: std::function keeps it in place when moved.
    __tsan_release(run.target<HandedOffTask>());
    start(this, std::move(run), priority);
}

void QThreadPool::start(QRunnable* runnable, int priority)
{
    using Start = void (*)(QThreadPool*, QRunnable*, int);
    static const Start start = qtOwn<Start>("_ZN11QThreadPool5startEP9QRunnablei");
    if (!runnable)
        return start(this, runnable, priority);
    auto* handed = new HandedOffRunnable(this, runnable);
    __tsan_release(handed);
    start(this, handed, priority);
}

bool QThreadPool::waitForDone(int msecs)
{
    using Wait = bool (*)(QThreadPool*, int);
    static const Wait wait = qtOwn<Wait>("_ZN11QThreadPool11waitForDoneEi");
    const bool done = wait(this, msecs);
    __tsan_acquire(this);
    return done;
}
