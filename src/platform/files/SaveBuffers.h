#pragma once
// The bytes of a save handed from the thread that makes them to the thread that writes them,
// through a few reused buffers: the next piece is made while the last is written, and a save
// needs the same memory whatever the size of the file.
#include "platform/files/SafeFileSave.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class SaveBuffers final : public SaveBytes {
public:
    SaveBuffers(std::size_t sizeBound, int count = 2, std::size_t bufferSize = kSavePieceSize);
    SaveBuffers(const SaveBuffers &) = delete;
    SaveBuffers &operator=(const SaveBuffers &) = delete;

    std::size_t bufferSize() const { return bufferSize_; }

    // The maker's side. An empty buffer to fill, waiting up to milliseconds for the writer to
    // give one back; null when none came or the writer has stopped taking pieces.
    char *emptyBuffer(int milliseconds);
    // Hands over the buffer with its first size bytes filled; 0 bytes ends the save's bytes.
    void fill(char *buffer, std::size_t size);
    // The maker gives up: the writer's next piece throws ECANCELED, so the save changes nothing.
    void abandon();
    // How many bytes have been written or are being written.
    std::size_t bytesTaken() const;

    // The writer's side (SaveBytes); the writer calls stopped() when it is done, whether it saved
    // or failed, so that the maker waits no more.
    std::size_t sizeBound() const override { return sizeBound_; }
    std::string_view next() override;
    void stopped();

private:
    struct Piece {
        char *buffer;
        std::size_t size;
    };

    const std::size_t sizeBound_;
    const std::size_t bufferSize_;
    std::vector<std::unique_ptr<char[]>> storage_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char *> empty_;
    std::deque<Piece> filled_;
    char *writing_ = nullptr;
    std::size_t taken_ = 0;
    bool ended_ = false;
    bool abandoned_ = false;
    bool stopped_ = false;
};
