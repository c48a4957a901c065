// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/imaging/PictureJob.h"

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <utility>

namespace gallerio
{

// Runs picture work on a thread pool and hands the results back through a state shared by the
// job's handles, the running closure and the queue. A worker appends pictures to results under the
// mutex and then adds a number to the promise, which makes the watcher of whenReady call back on
// the receiver's thread, where take() can fetch them. The blocking waits use changed instead. A
// queue starts jobs from add() up to its limit; after that, each job that ends passes its turn on
// in run().
struct PictureJob::State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    QList<DecodedPicture> results;
    bool started = false;
    bool decoding = false;
    bool finished = false;
    CancelToken token;
    Work work;
    // Each report adds a result here only to tell the watchers; what is taken is results.
    QPromise<int> promise;
    int reports = 0;
    std::shared_ptr<PictureQueue::Shared> queue; // the queue it takes turns in, if any
};

// Guarded by its own mutex, apart from limit, which is set once. running counts turns, and jobs
// wait only while running equals limit.
struct PictureQueue::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::shared_ptr<PictureJob::State>> waiting;
    int running = 0;
    int limit = 1;
};

const CancelToken& PictureJob::Context::token() const
{
    return m_state.token;
}

void PictureJob::Context::report(DecodedPicture picture)
{
    int n = 0;
    {
        const std::lock_guard lock(m_state.mutex);
        m_state.results.push_back(std::move(picture));
        // Numbers are drawn under the lock, so each report has its own index: 0, 1, 2. The promise
        // is told after the picture is stored, so a woken watcher does not come too early.
        n = m_state.reports++;
    }
    m_state.promise.addResult(n, n);
}

void PictureJob::Context::decoding()
{
    {
        const std::lock_guard lock(m_state.mutex);
        m_state.decoding = true;
    }
    m_state.changed.notify_all();
}

bool PictureJob::isStarted() const
{
    if (!m_state)
        return false;
    const std::lock_guard lock(m_state->mutex);
    return m_state->started;
}

// A default-made job counts as finished though never started, so waits on it return at once.
bool PictureJob::isFinished() const
{
    if (!m_state)
        return true;
    const std::lock_guard lock(m_state->mutex);
    return m_state->finished;
}

QList<DecodedPicture> PictureJob::take() const
{
    if (!m_state)
        return {};
    const std::lock_guard lock(m_state->mutex);
    return std::exchange(m_state->results, {});
}

void PictureJob::cancel() const
{
    // Only sets the flag. A job waiting in a queue keeps its place and ends without calling work
    // when its turn comes.
    if (m_state)
        m_state->token.cancel();
}

bool PictureJob::isCancelled() const
{
    return m_state && m_state->token.cancelled();
}

bool PictureJob::waitForFinished(int msecs) const
{
    if (!m_state)
        return true;
    std::unique_lock lock(m_state->mutex);
    const auto done = [this] { return m_state->finished; };
    if (msecs < 0) {
        // decoding() notifies the same condition, so the predicate sends this wait back to sleep
        // until the real end.
        m_state->changed.wait(lock, done);
        return true;
    }
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(msecs), done);
}

bool PictureJob::waitForDecodeOrEnd(int msecs) const
{
    if (!m_state)
        return true;
    std::unique_lock lock(m_state->mutex);
    // A negative msecs means no wait here, unlike in waitForFinished.
    return m_state->changed.wait_for(lock, std::chrono::milliseconds(std::max(0, msecs)),
                                     [this] { return m_state->decoding || m_state->finished; });
}

QThreadPool& PictureJob::pool()
{
    // Never destroyed: a job's end may still be on its way out when the program ends.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        // The threads are made when the first job comes and then kept waiting: made again and
        // again, they cost the picture view's first paint up to 20 ms on two cores.
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

PictureJob PictureJob::make(Work work)
{
    PictureJob job;
    job.m_state = std::make_shared<State>();
    job.m_state->work = std::move(work);
    // Started before the job has a thread, so that a watcher can be set on a waiting job and
    // endUnstarted can finish it.
    job.m_state->promise.start();
    return job;
}

void PictureJob::run(const std::shared_ptr<State>& state, int priority)
{
    // The closure shares the state, so the job runs to its end even when no handle is left.
    pool().start(
        [state] {
            {
                const std::lock_guard lock(state->mutex);
                state->started = true;
            }
            if (!state->token.cancelled()) {
                Context context(*state);
                state->work(context);
            }
            // Cleared before finished is set: whoever waited for the end finds the work's captures
            // already released.
            state->work = nullptr; // what it holds goes with the run
            // The local pointer keeps Shared alive through the notify below, even if the queue's
            // destructor returns as soon as running reaches 0.
            std::shared_ptr<PictureQueue::Shared> queue = std::move(state->queue);
            {
                const std::lock_guard lock(state->mutex);
                state->finished = true;
            }
            state->changed.notify_all();
            state->promise.finish();
            if (!queue)
                return;
            std::shared_ptr<State> next;
            {
                const std::lock_guard lock(queue->mutex);
                // The turn goes straight to the next job, leaving running as it is. With limit 2
                // and both turns used, an ending job leaves running at 2 if one waits, and at 1 if
                // none does.
                if (!queue->waiting.empty()) {
                    next = std::move(queue->waiting.front());
                    queue->waiting.pop_front();
                } else {
                    --queue->running;
                }
            }
            queue->changed.notify_all();
            if (next)
                run(next, 0);
        },
        priority);
}

PictureJob PictureJob::start(Work work, int priority)
{
    PictureJob job = make(std::move(work));
    run(job.m_state, priority);
    return job;
}

// job must be valid. done also runs once at the end, so it must cope with an empty take().
void PictureJob::whenReady(const PictureJob& job, QObject* receiver,
                           const std::function<void()>& done)
{
    auto* watcher = new QFutureWatcher<int>(receiver);
    QObject::connect(watcher, &QFutureWatcher<int>::resultsReadyAt, receiver,
                     [done](int, int) { done(); });
    QObject::connect(watcher, &QFutureWatcher<int>::finished, receiver, [watcher, done] {
        watcher->deleteLater();
        done();
    });
    // Set after both connections, so that a job which has already reported or finished is still
    // heard.
    watcher->setFuture(job.m_state->promise.future());
}

namespace
{

// A job that never got its turn ends where it waited, and its watchers hear of it.
void endUnstarted(PictureJob::State& state)
{
    // The state has already left the waiting list, so no worker can start it. running stays
    // untouched, as the job never held a turn.
    state.token.cancel();
    {
        const std::lock_guard lock(state.mutex);
        state.finished = true;
    }
    state.work = nullptr;
    state.queue.reset();
    state.changed.notify_all();
    state.promise.finish();
}

} // namespace

PictureQueue::PictureQueue(int limit) : m_shared(std::make_shared<Shared>())
{
    // With a limit of 0, add() would queue every job and none would ever end to start the next.
    m_shared->limit = std::max(1, limit);
}

PictureQueue::~PictureQueue()
{
    // Emptied first, so that ending jobs find no successor and running can fall to 0. Running jobs
    // are not cancelled here, only waited for.
    cancelAll();
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait(lock, [this] { return m_shared->running == 0; });
}

int PictureQueue::limit() const
{
    return m_shared->limit;
}

PictureJob PictureQueue::add(PictureJob::Work work)
{
    PictureJob job = PictureJob::make(std::move(work));
    // Set before the state is shared with other threads, as run() reads it without a lock.
    job.m_state->queue = m_shared;
    bool now = false;
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->running < m_shared->limit) {
            ++m_shared->running;
            now = true;
        } else {
            m_shared->waiting.push_back(job.m_state);
        }
    }
    if (now)
        PictureJob::run(job.m_state, 0);
    return job;
}

void PictureQueue::reorder(const QList<PictureJob>& jobs)
{
    std::deque<std::shared_ptr<PictureJob::State>> next;
    for (const PictureJob& job : jobs)
        next.push_back(job.m_state);
    std::deque<std::shared_ptr<PictureJob::State>> dropped;
    {
        const std::lock_guard lock(m_shared->mutex);
        // With A, B, C waiting, reorder(C, A) leaves C, A and ends B. If C has just been started,
        // it is missing from dropped, so only A stays in the list.
        dropped.swap(m_shared->waiting);
        // A job taken off to run meanwhile runs where it is.
        std::erase_if(next, [&](const std::shared_ptr<PictureJob::State>& s) {
            return std::find(dropped.begin(), dropped.end(), s) == dropped.end();
        });
        // Copied, not moved: next is still needed to tell which jobs were left out.
        m_shared->waiting = next;
    }
    for (const auto& state : dropped) {
        if (std::find(next.begin(), next.end(), state) == next.end())
            endUnstarted(*state);
    }
}

void PictureQueue::cancelAll()
{
    std::deque<std::shared_ptr<PictureJob::State>> dropped;
    {
        const std::lock_guard lock(m_shared->mutex);
        // Emptied in one step under the lock: a worker has either taken a job before this or finds
        // none. The jobs are ended after the lock is released, so the queue's mutex is not held
        // while a job's own is taken.
        dropped.swap(m_shared->waiting);
    }
    for (const auto& state : dropped)
        endUnstarted(*state);
}

} // namespace gallerio
