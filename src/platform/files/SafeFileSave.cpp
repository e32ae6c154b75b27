#include "platform/files/SafeFileSave.h"

#include "document/PathRules.h"
#include "platform/files/BackupCopy.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileMetadata.h"
#include "platform/files/SaveFolder.h"

#include <cerrno>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Linux gives up after 40 links as well.
constexpr int kMaxLinkHops = 40;
// The file we locked can have been replaced by another save just before; then again.
constexpr int kLockRounds = 20;

std::string readLink(const std::string &path)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            throwErrno(errno);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

struct SaveTarget {
    std::string path;
    bool exists = false;
    struct stat status {};
};

// Follows symbolic links to the file that actually gets the text, so that the links stay.
SaveTarget resolveLinks(std::string path)
{
    for (int hops = 0;; ++hops) {
        SaveTarget target;
        if (::lstat(path.c_str(), &target.status) == 0)
            target.exists = true;
        else if (errno != ENOENT)
            throwErrno(errno);
        if (!target.exists || !S_ISLNK(target.status.st_mode)) {
            target.path = std::move(path);
            return target;
        }
        if (hops == kMaxLinkHops)
            throwErrno(ELOOP);
        const std::string link = readLink(path);
        path = link.starts_with('/') ? link : pathrules::directoryPart(path) + link;
    }
}

void requireRegularFile(const struct stat &status)
{
    if (S_ISDIR(status.st_mode))
        throwErrno(EISDIR);
    // Replacing a FIFO or device by a file would break whatever uses it.
    if (!S_ISREG(status.st_mode))
        throwErrno(EINVAL);
}

// Reserves the room for size bytes before anything is overwritten, so that a full disk shows
// here, with nothing changed yet.
void reserveSpace(int fd, std::size_t size)
{
    if (size == 0)
        return;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS && errno != EINTR)
        throwErrno(errno);
}

void overwrite(int fd, std::string_view bytes)
{
    writeAllAt(fd, bytes, 0);
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        throwErrno(errno);
    syncFile(fd);
}

void writeInPlace(const SaveFolder &folder, const std::string &name, int file,
                  const struct stat &status, std::string_view bytes)
{
    std::string old;
    try {
        old = readWhole(file);
    } catch (const std::system_error &failure) {
        // Opened for writing only: without its old bytes the file cannot be written in place.
        throwErrno(failure.code().value() == EBADF ? EACCES : failure.code().value());
    }
    BackupCopy backup(folder, name, status, old);
    reserveSpace(file, bytes.size());
    try {
        overwrite(file, bytes);
    } catch (const std::system_error &) {
        try {
            overwrite(file, old);
        } catch (const std::system_error &) {
            backup.keep();
        }
        throw;
    }
}

void saveNewFile(const SaveFolder &folder, const std::string &name, std::string_view bytes,
                 TemporaryNaming naming)
{
    removeStaleTemporaryFiles(folder);
    TemporaryFile file(folder, 0666, naming);
    reserveSpace(file.get(), bytes.size());
    writeAllAt(file.get(), bytes, 0);
    syncFile(file.get());
    if (!file.replace(name))
        throwErrno(EACCES);
}

// A new file with everything the old one had, or else the old one written in place.
void replaceFile(const SaveFolder &folder, const std::string &name, int target,
                 const struct stat &status, std::string_view bytes, TemporaryNaming naming)
{
    removeStaleTemporaryFiles(folder);
    if (status.st_nlink == 1) {
        std::optional<TemporaryFile> file;
        try {
            file.emplace(folder, 0600, naming);
        } catch (const std::system_error &failure) {
            if (!isRefusal(failure.code().value()))
                throw;
        }
        if (file && copyMetadata(target, status, file->get())) {
            reserveSpace(file->get(), bytes.size());
            writeAllAt(file->get(), bytes, 0);
            syncFile(file->get());
            if (file->replace(name))
                return;
        }
    }
    writeInPlace(folder, name, target, status, bytes);
}

FileDescriptor openExisting(const SaveFolder &folder, const std::string &name)
{
    // Non-blocking, in case a FIFO has taken the file's place since it was looked at.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK;
    try {
        return openAt(folder.fd.get(), name, O_RDWR | kFlags);
    } catch (const std::system_error &failure) {
        if (failure.code().value() != EACCES)
            throw;
    }
    // Whether the file may be written is the system's decision (EACCES, EROFS, ETXTBSY).
    return openAt(folder.fd.get(), name, O_WRONLY | kFlags);
}

} // namespace

void saveFileSafely(const std::string &path, std::string_view bytes, TemporaryNaming naming)
{
    for (int round = 0;; ++round) {
        const SaveTarget target = resolveLinks(path);
        if (target.exists)
            requireRegularFile(target.status);
        const SaveFolder folder = SaveFolder::open(pathrules::directoryPart(target.path));
        const std::string name = pathrules::namePart(target.path);
        if (!target.exists) {
            saveNewFile(folder, name, bytes, naming);
            return;
        }
        const FileDescriptor file = openExisting(folder, name);
        const struct stat status = statusOf(file.get());
        requireRegularFile(status);
        lockExclusively(file.get());
        // Another save may have put a new file under the name while we waited for the lock.
        struct stat named {};
        const bool stillNamed =
            ::fstatat(folder.fd.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(named, status);
        if (!stillNamed && round < kLockRounds)
            continue;
        if (!stillNamed)
            throwErrno(EWOULDBLOCK);
        replaceFile(folder, name, file.get(), statusOf(file.get()), bytes, naming);
        return;
    }
}
