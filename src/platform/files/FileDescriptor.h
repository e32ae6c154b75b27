#pragma once
// An open file descriptor that closes itself, and the system calls on it that saving needs,
// each throwing std::system_error with the errno of the failed call.
#include <string>
#include <string_view>
#include <utility>

#include <sys/stat.h>
#include <sys/types.h>

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor();

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

    // Some file systems (NFS, quotas) report a failed write only here.
    void close();

private:
    int fd_ = -1;
};

[[noreturn]] void throwErrno(int errnum);

// openat with O_CLOEXEC and O_NOCTTY, retried after EINTR.
FileDescriptor openAt(int folder, const std::string &name, int flags, mode_t mode = 0);

struct stat statusOf(int fd);

void writeAllAt(int fd, std::string_view bytes, off_t offset);
// Reads up to room bytes at offset into out, again after an interruption; 0 at the end.
std::size_t readSomeAt(int fd, char *out, std::size_t room, off_t offset);

// Copies the bytes of from, offset 0 to its end, to the start of to, whatever the positions;
// returns how many. In the kernel where it can (copy_file_range), else through a buffer of a
// megabyte: the memory it takes does not grow with the file. The disk is set to work on every
// few megabytes copied (startWriteBack) while the next are copied, so that a sync afterwards
// waits for the last few only.
std::size_t copyFileBytes(int from, int to);

// The same copy written straight to the disk (O_DIRECT) where the file system of to takes it,
// from the pages of from that the system holds for it anyway, a few megabytes mapped at a
// time: the bytes are not copied in memory once more, nor kept there twice. Else, or where a
// step of it is refused, copyFileBytes. to's own flags stay as they were.
std::size_t copyFileBytesToDisk(int from, int to);

// How many bytes are written between two starts of the disk's write-back.
inline constexpr std::size_t kWriteBackStep = std::size_t(4) << 20;

// Sets the disk to work on the length bytes at offset of fd, without waiting for it. Only a
// start: where the file system has no such call nothing happens, and a sync still makes the
// bytes safe.
void startWriteBack(int fd, std::size_t offset, std::size_t length);

void syncFile(int fd);

// Holds an exclusive flock, waiting a few seconds at most for another holder; EWOULDBLOCK after
// that. Where the file system has no such locks, it goes on unlocked.
void lockExclusively(int fd);

bool sameFile(const struct stat &a, const struct stat &b);

// The folder or the system refuses us (permissions, a read-only file system, a name too long),
// so that another way may still work.
bool isRefusal(int errnum);
