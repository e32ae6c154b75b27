#include "platform/app/WorkThreads.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// As long as Qt's pool keeps an idle thread: what a thread set up for its work (a font's
// engines, say) is found again by the next job soon after, and given back when none comes.
constexpr auto kIdleEnd = std::chrono::seconds(30);

} // namespace

WorkThreads::WorkThreads(int most) : most_(std::max(1, most)), shared_(std::make_shared<Shared>())
{
}

WorkThreads::~WorkThreads()
{
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->ended.wait(lock, [this] { return shared_->jobs.empty() && shared_->busy == 0; });
        shared_->ending = true;
        shared_->work.notify_all();
        threads.swap(threads_);
    }
    // No thread outlives its owner: what it keeps for itself is gone with it.
    for (std::thread &thread : threads)
        thread.join();
}

void WorkThreads::joinGone()
{
    std::vector<std::thread> gone;
    {
        const std::lock_guard lock(shared_->mutex);
        for (const std::thread::id id : shared_->gone) {
            const auto it = std::find_if(threads_.begin(), threads_.end(),
                                         [id](const std::thread &t) { return t.get_id() == id; });
            gone.push_back(std::move(*it));
            threads_.erase(it);
        }
        shared_->gone.clear();
    }
    for (std::thread &thread : gone)
        thread.join();
}

bool WorkThreads::start(std::function<void()> job)
{
    joinGone();
    std::unique_lock lock(shared_->mutex);
    try {
        shared_->jobs.push_back(std::move(job));
    } catch (const std::bad_alloc &) {
        return false;
    }
    if (shared_->idle >= int(shared_->jobs.size())) {
        shared_->work.notify_one();
        return true;
    }
    if (shared_->threads < most_) {
        try {
            threads_.reserve(threads_.size() + 1);
            shared_->gone.reserve(threads_.size() + 1); // a thread that ends allocates nothing
            threads_.emplace_back([shared = shared_] { serve(shared); });
            ++shared_->threads;
            return true;
        } catch (const std::system_error &) {
            // No new thread: one that runs takes the job once it is done.
        } catch (const std::bad_alloc &) {
            // Nor where the address space has no room for its stack.
        }
    }
    if (shared_->threads > 0)
        return true;
    shared_->jobs.pop_back();
    return false;
}

void WorkThreads::serve(const std::shared_ptr<Shared> &shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        if (shared->jobs.empty()) {
            ++shared->idle;
            const bool woken = shared->work.wait_for(
                lock, kIdleEnd, [&] { return !shared->jobs.empty() || shared->ending; });
            --shared->idle;
            if (!woken || shared->jobs.empty()) {
                if (!shared->ending)
                    shared->gone.push_back(std::this_thread::get_id());
                break;
            }
        }
        std::function<void()> job = std::move(shared->jobs.front());
        shared->jobs.pop_front();
        ++shared->busy;
        lock.unlock();
        job();
        job = nullptr; // what the job holds goes before its end is told
        lock.lock();
        --shared->busy;
        shared->ended.notify_all();
    }
    --shared->threads;
}
