#include "platform/files/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// After EINTR the descriptor is gone on Linux, so it is not closed twice.
void FileDescriptor::close()
{
    if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
        throwErrno(errno);
}

void throwErrno(int errnum)
{
    throw std::system_error(errnum, std::generic_category());
}

FileDescriptor openAt(int folder, const std::string &name, int flags, mode_t mode)
{
    int fd;
    do
        fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throwErrno(errno);
    return FileDescriptor(fd);
}

struct stat statusOf(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        throwErrno(errno);
    return status;
}

void writeAllAt(int fd, std::string_view bytes, off_t offset)
{
    // Written a megabyte at a time: the kernel took five times longer for 50 MB handed over in
    // one call than in pieces of up to a megabyte.
    constexpr std::size_t kChunk = 1 << 20;
    while (!bytes.empty()) {
        const ssize_t count = ::pwrite(fd, bytes.data(), std::min(bytes.size(), kChunk), offset);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throwErrno(errno);
        if (count == 0)
            throwErrno(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(count));
        offset += count;
    }
}

std::string readWhole(int fd)
{
    constexpr std::size_t kChunk = 1 << 20;
    std::string bytes;
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + kChunk);
        const ssize_t count = ::pread(fd, bytes.data() + used, kChunk, static_cast<off_t>(used));
        bytes.resize(used + (count > 0 ? static_cast<std::size_t>(count) : 0));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throwErrno(errno);
        if (count == 0)
            return bytes;
    }
}

void syncFile(int fd)
{
    if (::fsync(fd) != 0)
        throwErrno(errno);
}

void lockExclusively(int fd)
{
    // Another instance that holds the file is done with a big save well within this.
    constexpr auto kPatience = std::chrono::seconds(5);
    constexpr auto kPause = std::chrono::milliseconds(20);
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
            return;
        if (errno != EWOULDBLOCK)
            throwErrno(errno);
        // Never wait for good: another program may hold the file for as long as it likes.
        if (std::chrono::steady_clock::now() >= giveUp)
            throwErrno(EWOULDBLOCK);
        std::this_thread::sleep_for(kPause);
    }
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool isRefusal(int errnum)
{
    return errnum == EACCES || errnum == EPERM || errnum == EROFS || errnum == ENAMETOOLONG;
}
