// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFuture>
#include <QImage>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QThreadPool;

namespace gallerio
{

// Asks a job to give up. The decoders look at it between rows and chunks; a job cancelled
// before it starts does nothing.
class CancelToken
{
public:
    CancelToken() : m_flag(std::make_shared<std::atomic_bool>(false)) {}
    void cancel() const { m_flag->store(true); }
    bool cancelled() const { return m_flag->load(); }
    // For the decoders, which take a flag.
    const std::atomic_bool* flag() const { return m_flag.get(); }

private:
    std::shared_ptr<std::atomic_bool> m_flag;
};

// What a job gives back for one picture it was asked for.
struct DecodedPicture {
    QString owner;   // the work or memo whose picture it is; empty for a lone file
    QString key;     // the stamp key of the file it was made from; empty when there was none
    QImage image;    // null: no candidate gives a picture
    QString failure; // why a picture that had to be read could not be
    int index = -1;  // its place in the job's request, where the request is a list
};

class PictureQueue;

// A picture job on the one picture pool. Its results cross to the window's thread under the
// job's own mutex, where the thread checker sees them change hands; the job's QFuture only tells
// a QFutureWatcher on the window's thread that there is something to take.
class PictureJob
{
public:
    struct State;

    // What the work function is given: the token to look at and the place to put results.
    class Context
    {
    public:
        const CancelToken& token() const;
        bool cancelled() const { return token().cancelled(); }
        void report(DecodedPicture picture);
        // A decode begins (not just a look into a cache): a wait for a first paint ends there.
        void decoding();

    private:
        friend class PictureJob;
        explicit Context(State& state) : m_state(state) {}
        State& m_state;
    };
    using Work = std::function<void(Context&)>;

    PictureJob() = default;
    bool isValid() const { return bool(m_state); }
    bool isStarted() const;
    bool isFinished() const;
    // The results reported since the last take, in the order they were reported.
    QList<DecodedPicture> take() const;
    void cancel() const;
    bool isCancelled() const;
    // Waits at most msecs (all the time it takes, for a negative msecs) for the end.
    bool waitForFinished(int msecs = -1) const;
    // Waits at most msecs until the work reaches a decode or ends; true when it did.
    bool waitForDecodeOrEnd(int msecs) const;

    bool operator==(const PictureJob& other) const { return m_state == other.m_state; }

    // Runs work on the picture pool; priority orders what waits for a thread there.
    static PictureJob start(Work work, int priority = 0);

    // Calls done on receiver's thread each time results are ready and once the job is finished,
    // never after receiver is gone. The one road by which results come back to a window.
    static void whenReady(const PictureJob& job, QObject* receiver,
                          const std::function<void()>& done);

    // The one pool of every picture job, sized once for the machine.
    static QThreadPool& pool();

private:
    friend class PictureQueue;
    static PictureJob make(Work work);
    static void run(const std::shared_ptr<State>& state, int priority);

    std::shared_ptr<State> m_state;
};

// Picture jobs that take turns: at most limit of them run at once on the pool, and the others
// start, in the order they wait in, as running ones end (on the thread that ran them, without a
// turn of the window's thread in between).
class PictureQueue
{
public:
    explicit PictureQueue(int limit);
    // Cancels what waits and waits for what runs: the jobs may use what their owner holds.
    ~PictureQueue();
    PictureQueue(const PictureQueue&) = delete;
    PictureQueue& operator=(const PictureQueue&) = delete;

    // A job that waits behind the others until it is started.
    PictureJob add(PictureJob::Work work);
    // The waiting jobs, in the order they start; each job must be of add() and not started yet.
    // Jobs that waited and are not in jobs are cancelled.
    void reorder(const QList<PictureJob>& jobs);
    // Cancels every job that waits; the running ones are cancelled by their tokens.
    void cancelAll();
    int limit() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace gallerio
