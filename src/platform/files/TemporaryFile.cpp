/*
 * Creates the file a save writes into, moves it to its final name and clears away leftovers of
 * saves that ended early. The constructor opens the file and locks it; after the bytes are
 * written, the caller ends with replace() or nameAs(), and otherwise the destructor discards it.
 * name_ holds a name only while there is a temporary entry to remove. The lock links both halves:
 * removeStaleTemporaryFiles() deletes only what it can lock itself.
 */
#include "platform/files/TemporaryFile.h"

#include "platform/app/FolderNames.h"

#include <cerrno>
#include <random>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Shared by the maker and the checker of names: with another count, leftovers under the old length
// would no longer be recognised.
constexpr int kRandomLetters = 6;

std::string randomName()
{
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread needs no mutex. Uniqueness does not rest on it, as O_EXCL and
    // linkat refuse a taken name.
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::string name(kTemporaryFilePrefix);
    for (int i = 0; i < kRandomLetters; ++i)
        name += kLetters[generator() % kLetters.size()];
    return name;
}

bool isOurTemporaryName(std::string_view name)
{
    // The prefix has 15 characters, so only names of exactly 21 pass: ".quillora-save-aB3xY9"
    // does, ".quillora-save-notes.txt" with 24 does not.
    if (!name.starts_with(kTemporaryFilePrefix) ||
        name.size() != kTemporaryFilePrefix.size() + kRandomLetters)
        return false;
    for (const char c : name.substr(kTemporaryFilePrefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

} // namespace

TemporaryFile::TemporaryFile(const SaveFolder &folder, mode_t mode, TemporaryNaming naming)
    : folder_(folder)
{
    // Readable as well: where it may not take the target's place, its bytes go into the target.
    if (naming == TemporaryNaming::UnnamedWherePossible) {
        const int fd = ::openat(folder.fd.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            fd_ = FileDescriptor(fd);
            // Before it has a name, so that no other save takes it for a stale one.
            lockExclusively(fd);
            return;
        }
        // These errors mean that unnamed files are not available here, so a named one is tried.
        // Others, such as a full disk, are thrown.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throwErrno(errno);
    }
    createNamed(mode);
}

TemporaryFile::~TemporaryFile()
{
    // An unnamed file vanishes with its descriptor, and a placed one has left name_ empty, so
    // neither is unlinked here.
    if (!name_.empty())
        ::unlinkat(folder_.fd.get(), name_.c_str(), 0);
}

bool TemporaryFile::replace(const std::string &target, struct stat *placed)
{
    // linkat cannot replace an existing entry but a rename can, so an unnamed file first needs a
    // temporary name.
    if (name_.empty())
        giveName();
    if (::renameat(folder_.fd.get(), name_.c_str(), folder_.fd.get(), target.c_str()) != 0) {
        if (errno == EPERM || errno == EACCES || errno == EBUSY)
            return false;
        throwErrno(errno);
    }
    // Cleared before fstat can throw, or the destructor would unlink a name that is no longer this
    // file's.
    name_.clear();
    if (placed && ::fstat(fd_.get(), placed) != 0)
        throwErrno(errno);
    fd_.close();
    folder_.sync();
    return true;
}

bool TemporaryFile::nameAs(const std::string &name)
{
    const int at = folder_.fd.get();
    if (name_.empty()) {
        // With AT_SYMLINK_FOLLOW, linkat links the open file behind this /proc entry, not the
        // entry itself.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        if (::linkat(AT_FDCWD, self.c_str(), at, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                return false;
            throwErrno(errno);
        }
        return true;
    }
    // A plain rename would silently overwrite an existing entry.
    if (::renameat2(at, name_.c_str(), at, name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return false;
        // File systems without the flag: a second link, then the temporary name goes.
        if (errno != EINVAL && errno != ENOSYS)
            throwErrno(errno);
        if (::linkat(at, name_.c_str(), at, name.c_str(), 0) != 0) {
            if (errno == EEXIST)
                return false;
            throwErrno(errno);
        }
        ::unlinkat(at, name_.c_str(), 0);
    }
    name_.clear();
    return true;
}

void TemporaryFile::createNamed(mode_t mode)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = randomName();
        const int fd = ::openat(folder_.fd.get(), candidate.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && (errno == EEXIST || errno == EINTR))
            continue;
        if (fd < 0)
            throwErrno(errno);
        fd_ = FileDescriptor(fd);
        lockExclusively(fd);
        // Another save may have taken it for a stale one before we held it.
        if (statusOf(fd).st_nlink == 0)
            continue;
        // Set only once the file is locked and still linked; until then the name may be gone.
        name_ = candidate;
        return;
    }
    throwErrno(EEXIST);
}

void TemporaryFile::giveName()
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = randomName();
        // The file has been locked since the constructor, so it appears already held and needs no
        // link count check as in createNamed().
        if (::linkat(AT_FDCWD, self.c_str(), folder_.fd.get(), candidate.c_str(),
                     AT_SYMLINK_FOLLOW) == 0) {
            name_ = candidate;
            return;
        }
        if (errno != EEXIST && errno != EINTR)
            throwErrno(errno);
    }
    throwErrno(EEXIST);
}

void removeStaleTemporaryFiles(const SaveFolder &folder)
{
    if (!folder.readable)
        return;
    const std::vector<std::string> names = namesInFolder(folder.fd.get(), isOurTemporaryName);
    for (const std::string &name : names) {
        // O_NONBLOCK keeps a FIFO under such a name from blocking the open, and O_NOFOLLOW refuses
        // a symbolic link.
        const int fd = ::openat(folder.fd.get(), name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        const FileDescriptor file(fd);
        struct stat status = {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        // A save in progress holds its temporary file locked until the rename.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        // Between open and lock the name may have passed to another file, so it is removed only if
        // it still means the locked one.
        struct stat named = {};
        if (::fstatat(folder.fd.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(named, status))
            ::unlinkat(folder.fd.get(), name.c_str(), 0);
    }
}
