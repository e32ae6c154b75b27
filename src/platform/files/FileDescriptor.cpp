#include "platform/files/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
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
    struct stat status = {};
    if (::fstat(fd, &status) != 0)
        throwErrno(errno);
    return status;
}

void writeAllAt(int fd, std::string_view bytes, off_t offset)
{
    // Written 64 KB at a time. The kernel gives a write page-cache folios as large as the
    // write, and on a virtual machine that hands free memory back to its host, large blocks
    // come cold from the host each time, while small ones come from memory already in use;
    // a single call for all of it would be slower still.
    constexpr std::size_t kChunk = 64 << 10;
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

std::size_t readSomeAt(int fd, char *out, std::size_t room, off_t offset)
{
    for (;;) {
        const ssize_t count = ::pread(fd, out, room, offset);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throwErrno(errno);
    }
}

namespace {

std::size_t copyThroughBuffer(int from, int to, std::size_t copied)
{
    constexpr std::size_t kBuffer = 1 << 20;
    const std::unique_ptr<char[]> buffer(new char[kBuffer]); // no zero-fill: read over
    std::size_t handedToDisk = copied;
    for (;;) {
        const std::size_t count =
            readSomeAt(from, buffer.get(), kBuffer, static_cast<off_t>(copied));
        if (count == 0)
            return copied;
        writeAllAt(to, std::string_view(buffer.get(), count), static_cast<off_t>(copied));
        copied += count;
        if (copied - handedToDisk >= kWriteBackStep) {
            startWriteBack(to, handedToDisk, copied - handedToDisk);
            handedToDisk = copied;
        }
    }
}

// Direct writes take whole blocks from memory aligned as much.
constexpr std::size_t kDirectBlock = 4096;
constexpr std::size_t kDirectBuffer = std::size_t(1) << 20;

struct FreeAligned {
    void operator()(char *p) const { std::free(p); }
};

// The size bytes of from written to to, open for direct writes, through a buffer read into
// with pread: a file another program shortens or that fails to read gives a short read or an
// error here, where a mapping of it would end the program. False where a call refuses or the
// file no longer holds size bytes: what was written is not to be trusted then.
bool copyDirectly(int from, int to, std::size_t size)
{
    const std::unique_ptr<char, FreeAligned> buffer(
        static_cast<char *>(std::aligned_alloc(kDirectBlock, kDirectBuffer)));
    if (!buffer)
        return false;
    for (std::size_t done = 0; done < size;) {
        const std::size_t length = std::min(kDirectBuffer, size - done);
        std::size_t read = 0;
        while (read < length) {
            const std::size_t count = readSomeAt(from, buffer.get() + read, length - read,
                                                 static_cast<off_t>(done + read));
            if (count == 0)
                return false;
            read += count;
        }
        // Whole blocks: the padding past the end is cut off below.
        const std::size_t whole = (length + kDirectBlock - 1) / kDirectBlock * kDirectBlock;
        std::memset(buffer.get() + length, 0, whole - length);
        std::size_t written = 0;
        while (written < whole) {
            const ssize_t count = ::pwrite(to, buffer.get() + written, whole - written,
                                           static_cast<off_t>(done + written));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            written += static_cast<std::size_t>(count);
        }
        done += length;
    }
    return ::ftruncate(to, static_cast<off_t>(size)) == 0;
}

} // namespace

std::size_t copyFileBytesToDisk(int from, int to)
{
    const auto size = static_cast<std::size_t>(statusOf(from).st_size);
    const int flags = ::fcntl(to, F_GETFL);
    // Written past the page cache: the sync that follows has nothing left to wait for, and
    // removing the copy afterwards has no pages to give back.
    if (size > 0 && flags >= 0 && ::fcntl(to, F_SETFL, flags | O_DIRECT) == 0) {
        const bool copied = copyDirectly(from, to, size);
        if (::fcntl(to, F_SETFL, flags) != 0)
            throwErrno(errno);
        if (copied)
            return size;
        // A part written, or beyond the end where the file got shorter meanwhile.
        if (::ftruncate(to, 0) != 0)
            throwErrno(errno);
    }
    return copyFileBytes(from, to);
}

std::size_t copyFileBytes(int from, int to)
{
    std::size_t copied = 0;
    for (;;) {
        loff_t in = static_cast<loff_t>(copied);
        loff_t out = in;
        // A step a call, its write-back started before the next is copied, so that the disk
        // works while the kernel copies and the sync finds little left.
        const ssize_t count = ::copy_file_range(from, &in, to, &out, kWriteBackStep, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // Between file systems on older kernels, or where the file system or a seccomp
            // filter does not have it.
            if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                errno == EPERM)
                return copyThroughBuffer(from, to, copied);
            throwErrno(errno);
        }
        if (count == 0)
            return copied;
        startWriteBack(to, copied, static_cast<std::size_t>(count));
        copied += static_cast<std::size_t>(count);
    }
}

void startWriteBack(int fd, std::size_t offset, std::size_t length)
{
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                      SYNC_FILE_RANGE_WRITE);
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
