#pragma once
// Threads that take work handed to them, and that say when there are none. Qt's thread pool
// drops a job whose thread the system refuses (a limit on the number of processes, on the
// address space), so that whoever waits for the job waits for good; here a thread that cannot
// be had leaves the job with the caller, who does it itself.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class WorkThreads {
public:
    // At most `most` threads; an idle one ends after a while, as a new one is made when needed.
    explicit WorkThreads(int most);
    // Waits for every job handed over, then lets the threads end.
    ~WorkThreads();
    WorkThreads(const WorkThreads &) = delete;
    WorkThreads &operator=(const WorkThreads &) = delete;

    // Hands the job to a thread: an idle one, a new one while fewer than the most run, or else
    // the next that is done. False, with nothing started, when no thread runs and none can be
    // made: then the caller does the job.
    bool start(std::function<void()> job);
    int most() const { return most_; }

private:
    // Lives as long as the last thread, which may still be ending when the owner has gone.
    struct Shared {
        std::mutex mutex;
        std::condition_variable work;  // a job came, or the threads are to end
        std::condition_variable ended; // a job or a thread ended
        std::deque<std::function<void()>> jobs;
        int threads = 0;
        int idle = 0;
        int busy = 0;
        bool ending = false;
    };
    static void serve(const std::shared_ptr<Shared> &shared);

    const int most_;
    const std::shared_ptr<Shared> shared_;
};
