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
#include <thread>
#include <vector>

class WorkThreads {
public:
    // At most `most` threads; an idle one ends after a while, as a new one is made when needed.
    explicit WorkThreads(int most);
    // Waits for every job handed over, then ends the threads and waits for them to be gone.
    ~WorkThreads();
    WorkThreads(const WorkThreads &) = delete;
    WorkThreads &operator=(const WorkThreads &) = delete;

    // Hands the job to a thread: an idle one, a new one while fewer than the most run, or else
    // the next that is done. False, with nothing started, when no thread runs and none can be
    // made: then the caller does the job. The job must not throw.
    bool start(std::function<void()> job);
    int most() const { return most_; }

private:
    // What the threads share with their owner.
    struct Shared {
        std::mutex mutex;
        std::condition_variable work;  // a job came, or the threads are to end
        std::condition_variable ended; // a job or a thread ended
        std::deque<std::function<void()>> jobs;
        int threads = 0;
        int idle = 0;
        int busy = 0;
        bool ending = false;
        std::vector<std::thread::id> gone; // threads that ended when idle, not joined yet
    };
    static void serve(const std::shared_ptr<Shared> &shared);
    // Joins the threads that ended when idle.
    void joinGone();

    const int most_;
    const std::shared_ptr<Shared> shared_;
    std::vector<std::thread> threads_; // under shared_->mutex
};
