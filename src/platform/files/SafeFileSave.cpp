#include "platform/files/SafeFileSave.h"

#include "document/PathRules.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileMetadata.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Linux gives up after 40 links as well.
constexpr int kMaxLinkHops = 40;
constexpr int kRandomLetters = 6;
// Another instance that holds the file is done with a big save well within this.
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kLockPause = std::chrono::milliseconds(20);
// The file we locked can have been replaced by another save just before; then again.
constexpr int kLockRounds = 20;

bool isRefusal(int errnum)
{
    return errnum == EACCES || errnum == EPERM || errnum == EROFS || errnum == ENAMETOOLONG;
}

std::string randomLetters()
{
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::string letters;
    for (int i = 0; i < kRandomLetters; ++i)
        letters += kLetters[generator() % kLetters.size()];
    return letters;
}

bool isOurTemporaryName(std::string_view name)
{
    if (!name.starts_with(kTemporaryFilePrefix) ||
        name.size() != kTemporaryFilePrefix.size() + kRandomLetters)
        return false;
    for (const char c : name.substr(kTemporaryFilePrefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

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

// A folder we work in by descriptor, so that long paths and a folder renamed meanwhile do not
// matter. Listing and syncing need it open for reading, which a folder without read permission
// refuses; then it is only a place to look names up in.
struct Folder {
    FileDescriptor fd;
    bool readable = false;

    void sync() const
    {
        if (readable)
            ::fsync(fd.get());
    }
};

Folder openFolder(const std::string &path)
{
    const std::string name = path.empty() ? std::string(".") : path;
    Folder folder;
    try {
        folder.fd = openAt(AT_FDCWD, name, O_RDONLY | O_DIRECTORY);
        folder.readable = true;
    } catch (const std::system_error &failure) {
        if (failure.code().value() != EACCES)
            throw;
        folder.fd = openAt(AT_FDCWD, name, O_PATH | O_DIRECTORY);
    }
    return folder;
}

std::optional<Folder> openHomeFolder()
{
    const char *home = std::getenv("HOME");
    const passwd *user = home && *home ? nullptr : ::getpwuid(::geteuid());
    const std::string path = home && *home ? home : user ? user->pw_dir : "";
    if (path.empty())
        return std::nullopt;
    try {
        return openFolder(path);
    } catch (const std::system_error &) {
        return std::nullopt;
    }
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// False when the file system has no such locks; we save unlocked then.
void lockExclusively(int fd)
{
    const auto giveUp = std::chrono::steady_clock::now() + kLockPatience;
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
        std::this_thread::sleep_for(kLockPause);
    }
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

// Our temporary files that no running save holds any more: a save that was killed left them.
void removeStaleTemporaryFiles(const Folder &folder)
{
    if (!folder.readable)
        return;
    const int listFd = ::openat(folder.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR *listing = ::fdopendir(listFd);
    if (!listing) {
        ::close(listFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(listing))
        if (isOurTemporaryName(entry->d_name))
            names.emplace_back(entry->d_name);
    ::closedir(listing);

    for (const std::string &name : names) {
        const int fd = ::openat(folder.fd.get(), name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        const FileDescriptor file(fd);
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
            continue;
        // A save in progress holds its temporary file locked until the rename.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat named {};
        if (::fstatat(folder.fd.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(named, status))
            ::unlinkat(folder.fd.get(), name.c_str(), 0);
    }
}

// The new file, written beside the target and locked until it has taken the target's place.
class TemporaryFile {
public:
    TemporaryFile(const Folder &folder, mode_t mode, TemporaryNaming naming) : folder_(folder)
    {
        if (naming == TemporaryNaming::UnnamedWherePossible) {
            const int fd = ::openat(folder.fd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
            if (fd >= 0) {
                fd_ = FileDescriptor(fd);
                lockExclusively(fd);
                return;
            }
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                throwErrno(errno);
        }
        createNamed(mode);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile()
    {
        if (!name_.empty())
            ::unlinkat(folder_.fd.get(), name_.c_str(), 0);
    }

    int get() const { return fd_.get(); }

    // Takes the target's place; false when the folder refuses it (the target is another
    // user's file in a sticky folder, or a mount point), with nothing changed.
    bool replace(const std::string &target)
    {
        if (name_.empty())
            giveName();
        if (::renameat(folder_.fd.get(), name_.c_str(), folder_.fd.get(), target.c_str()) != 0) {
            if (errno == EPERM || errno == EACCES || errno == EBUSY)
                return false;
            throwErrno(errno);
        }
        name_.clear();
        fd_.close();
        folder_.sync();
        return true;
    }

private:
    void createNamed(mode_t mode)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = std::string(kTemporaryFilePrefix) + randomLetters();
            const int fd = ::openat(folder_.fd.get(), candidate.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0 && (errno == EEXIST || errno == EINTR))
                continue;
            if (fd < 0)
                throwErrno(errno);
            fd_ = FileDescriptor(fd);
            lockExclusively(fd);
            // Another save may have taken it for a stale one before we held it.
            if (statusOf(fd).st_nlink == 0)
                continue;
            name_ = candidate;
            return;
        }
        throwErrno(EEXIST);
    }

    void giveName()
    {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string candidate = std::string(kTemporaryFilePrefix) + randomLetters();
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

    const Folder &folder_;
    FileDescriptor fd_;
    std::string name_;
};

// The old bytes of a file written in place, synced under a name the user finds, and removed
// once the new bytes are on disk, unless they are still needed.
class Backup {
public:
    // In the file's own folder, or in the home folder when that one is closed to us.
    Backup(const Folder &folder, const std::string &name, const struct stat &old,
           std::string_view bytes)
    {
        try {
            create(folder, name, old);
        } catch (const std::system_error &failure) {
            if (!isRefusal(failure.code().value()))
                throw;
            std::optional<Folder> home = openHomeFolder();
            if (!home)
                throw;
            try {
                create(*home, name, old);
            } catch (const std::system_error &) {
                throw failure;
            }
            homeFolder_ = std::move(home);
            folder_ = &*homeFolder_;
        }
        try {
            writeAllAt(fd_.get(), bytes, 0);
            syncFile(fd_.get());
            if (name_.empty())
                giveName();
            fd_.close();
            folder_->sync();
        } catch (const std::system_error &) {
            if (!name_.empty())
                ::unlinkat(folder_->fd.get(), name_.c_str(), 0);
            throw;
        }
    }
    Backup(const Backup &) = delete;
    Backup &operator=(const Backup &) = delete;
    ~Backup()
    {
        if (folder_ && !name_.empty() && !kept_) {
            ::unlinkat(folder_->fd.get(), name_.c_str(), 0);
            folder_->sync();
        }
    }

    // The only intact copy of the old text now.
    void keep() { kept_ = true; }

private:
    // Unnamed until it holds all the old bytes where the file system allows, so that a crash
    // never leaves a part of them under a name that promises the whole.
    void create(const Folder &folder, const std::string &name, const struct stat &old)
    {
        folder_ = &folder;
        base_ = name;
        const int unnamed =
            ::openat(folder.fd.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_t(0600));
        if (unnamed >= 0) {
            fd_ = FileDescriptor(unnamed);
        } else {
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                throwErrno(errno);
            for (int number = 0; !fd_.isOpen(); ++number) {
                const std::string candidate = candidateName(number);
                const int fd =
                    ::openat(folder.fd.get(), candidate.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_t(0600));
                if (fd >= 0) {
                    fd_ = FileDescriptor(fd);
                    name_ = candidate;
                } else if ((errno != EEXIST && errno != EINTR) || number == kMaxNumber) {
                    throwErrno(errno);
                }
            }
        }
        // Readable by whoever may read the file itself, where we can say so.
        if (::fchown(fd_.get(), old.st_uid, old.st_gid) == 0)
            ::fchmod(fd_.get(), old.st_mode & 0666);
    }

    void giveName()
    {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
        for (int number = 0;; ++number) {
            const std::string candidate = candidateName(number);
            if (::linkat(AT_FDCWD, self.c_str(), folder_->fd.get(), candidate.c_str(),
                         AT_SYMLINK_FOLLOW) == 0) {
                name_ = candidate;
                return;
            }
            if ((errno != EEXIST && errno != EINTR) || number == kMaxNumber)
                throwErrno(errno);
        }
    }

    // brief.txt~, or brief.txt.~1~ and so on when that name is taken (by another editor's
    // backup, or by ours from a save that did not finish), cut to the folder's name limit.
    std::string candidateName(int number) const
    {
        long limit = ::fpathconf(folder_->fd.get(), _PC_NAME_MAX);
        if (limit <= 0)
            limit = NAME_MAX;
        const std::string suffix = number == 0 ? "~" : ".~" + std::to_string(number) + '~';
        std::string base = base_;
        if (base.size() + suffix.size() > static_cast<std::size_t>(limit)) {
            base.resize(static_cast<std::size_t>(limit) - suffix.size());
            // Not in the middle of a UTF-8 sequence.
            while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80)
                base.pop_back();
            if (!base.empty() && (static_cast<unsigned char>(base.back()) & 0x80))
                base.pop_back();
        }
        return base + suffix;
    }

    static constexpr int kMaxNumber = 99;
    std::string base_;

    std::optional<Folder> homeFolder_;
    const Folder *folder_ = nullptr;
    FileDescriptor fd_;
    std::string name_;
    bool kept_ = false;
};

void overwrite(int fd, std::string_view bytes)
{
    writeAllAt(fd, bytes, 0);
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        throwErrno(errno);
    syncFile(fd);
}

void writeInPlace(const Folder &folder, const std::string &name, int file,
                  const struct stat &status, std::string_view bytes)
{
    std::string old;
    try {
        old = readWhole(file);
    } catch (const std::system_error &failure) {
        // Opened for writing only: without its old bytes the file cannot be written in place.
        throwErrno(failure.code().value() == EBADF ? EACCES : failure.code().value());
    }
    Backup backup(folder, name, status, old);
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

void saveNewFile(const Folder &folder, const std::string &name, std::string_view bytes,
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
void replaceFile(const Folder &folder, const std::string &name, int target,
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

FileDescriptor openExisting(const Folder &folder, const std::string &name)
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
        const Folder folder = openFolder(pathrules::directoryPart(target.path));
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
