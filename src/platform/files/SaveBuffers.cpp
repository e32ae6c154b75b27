/*
 * Moves a fixed set of buffers in a circle between a producing and a consuming thread, with one
 * mutex over all the changing state and one condition variable for both directions. The producer
 * takes an empty buffer, fills it outside the lock and queues it; next() hands the queue out in
 * order. End, abandonment and the writer's stop are flags that wake the other side.
 */
#include "platform/files/SaveBuffers.h"

#include "platform/files/FileDescriptor.h"

#include <cerrno>
#include <chrono>

SaveBuffers::SaveBuffers(std::size_t sizeBound, int count, std::size_t bufferSize)
    : sizeBound_(sizeBound), bufferSize_(bufferSize)
{
    for (int i = 0; i < count; ++i) {
        // Not zero-filled: every byte handed over is written first.
        storage_.emplace_back(new char[bufferSize_]);
        empty_.push_back(storage_.back().get());
    }
}

char *SaveBuffers::emptyBuffer(int milliseconds)
{
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                      [&] { return !empty_.empty() || stopped_; });
    if (stopped_ || empty_.empty())
        return nullptr;
    char *buffer = empty_.back();
    empty_.pop_back();
    return buffer;
}

void SaveBuffers::fill(char *buffer, std::size_t size)
{
    {
        const std::lock_guard lock(mutex_);
        // The end needs a buffer too: it comes back unused, and pieces still queued are handed out
        // before next() returns empty.
        if (size == 0) {
            empty_.push_back(buffer);
            ended_ = true;
        } else {
            filled_.push_back({buffer, size});
        }
    }
    changed_.notify_all();
}

void SaveBuffers::abandon()
{
    {
        const std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    changed_.notify_all();
}

std::size_t SaveBuffers::bytesTaken() const
{
    const std::lock_guard lock(mutex_);
    return taken_;
}

std::string_view SaveBuffers::next()
{
    std::unique_lock lock(mutex_);
    // Asking again means the last piece is done with. Its buffer must go back before the wait, or
    // with a single buffer both threads would wait for each other.
    if (writing_) {
        empty_.push_back(writing_);
        writing_ = nullptr;
        changed_.notify_all();
    }
    changed_.wait(lock, [&] { return !filled_.empty() || ended_ || abandoned_; });
    if (abandoned_)
        throwErrno(ECANCELED);
    if (filled_.empty())
        return {};
    const Piece piece = filled_.front();
    filled_.pop_front();
    writing_ = piece.buffer;
    taken_ += piece.size;
    return std::string_view(piece.buffer, piece.size);
}

void SaveBuffers::stopped()
{
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}
