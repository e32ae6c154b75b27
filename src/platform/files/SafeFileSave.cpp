#include "platform/files/SafeFileSave.h"

#include "document/PathRules.h"
#include "platform/files/BackupCopy.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileMetadata.h"
#include "platform/files/SaveFolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <mutex>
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
    struct stat status = {};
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
        std::string link = readLink(path);
        if (!link.starts_with('/'))
            link.insert(0, pathrules::directoryPart(path));
        path = std::move(link);
    }
}

void requireWritableFile(const struct stat &status)
{
    if (S_ISDIR(status.st_mode))
        throwErrno(EISDIR);
    // Replacing a FIFO or device by a file would break whatever uses it.
    if (!S_ISREG(status.st_mode))
        throw NotRegularFileError();
    // A mode that grants nobody write access says "keep this as it is"; root may override the
    // permission, but the user did not ask for that.
    if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throwErrno(EACCES);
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

// Bytes at hand, cut into pieces.
class BytesAtHand final : public SaveBytes {
public:
    explicit BytesAtHand(std::string_view bytes) : bytes_(bytes) {}
    std::size_t sizeBound() const override { return bytes_.size(); }
    std::string_view next() override
    {
        const std::string_view piece = bytes_.substr(0, kSavePieceSize);
        bytes_.remove_prefix(piece.size());
        return piece;
    }

private:
    std::string_view bytes_;
};

// The bytes of a file that is written already, read back a piece at a time.
class BytesOfFile final : public SaveBytes {
public:
    BytesOfFile(int fd, std::size_t size)
        : fd_(fd), size_(size), buffer_(new char[kSavePieceSize]) // no zero-fill: read over
    {
    }
    std::size_t sizeBound() const override { return size_; }
    std::string_view next() override
    {
        const std::size_t wanted = std::min(kSavePieceSize, size_ - read_);
        if (wanted == 0)
            return {};
        const std::size_t count = readSomeAt(fd_, buffer_.get(), wanted, static_cast<off_t>(read_));
        if (count == 0)
            throwErrno(EIO); // shorter than it was written: not to be trusted
        read_ += count;
        return std::string_view(buffer_.get(), count);
    }

private:
    int fd_;
    std::size_t size_;
    std::size_t read_ = 0;
    std::unique_ptr<char[]> buffer_;
};

// Every few megabytes the disk is set to work on what is written, while the next pieces are
// made; the sync at the end then waits for the last few only.
// Writes every piece from the start of the file; returns how many bytes that were.
std::size_t writePieces(int fd, SaveBytes &bytes)
{
    std::size_t written = 0;
    std::size_t handedToDisk = 0;
    for (std::string_view piece = bytes.next(); !piece.empty(); piece = bytes.next()) {
        writeAllAt(fd, piece, static_cast<off_t>(written));
        written += piece.size();
        if (written - handedToDisk >= kWriteBackStep) {
            startWriteBack(fd, handedToDisk, written - handedToDisk);
            handedToDisk = written;
        }
    }
    return written;
}

void overwrite(int fd, SaveBytes &bytes)
{
    const std::size_t size = writePieces(fd, bytes);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
        throwErrno(errno);
    syncFile(fd);
}

// The last look at the name before the file under it is replaced or written: another program
// may have changed it while the new bytes were made. Asked once per save.
class LastLook {
public:
    explicit LastLook(const SaveChecks &checks) : checks_(checks) {}

    void confirm(const SaveFolder &folder, const std::string &name)
    {
        if (asked_ || !checks_.expected.known || !checks_.overwriteChanged)
            return;
        struct stat now = {};
        // Nothing under the name: nothing is overwritten.
        if (::fstatat(folder.fd.get(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
            FileIdentity::of(now) == checks_.expected)
            return;
        asked_ = true;
        if (!checks_.overwriteChanged())
            throw SaveDeclined();
    }

    const FileIdentity &chosenLeftover() const { return checks_.chosenLeftover; }

private:
    const SaveChecks &checks_;
    bool asked_ = false;
};

struct stat writeInPlace(const SaveFolder &folder, const std::string &name, int file,
                         const struct stat &status, SaveBytes &bytes, TemporaryNaming naming,
                         LastLook &look)
{
    BackupCopy backup(folder, name, file, status, naming, look.chosenLeftover());
    look.confirm(folder, name);
    reserveSpace(file, bytes.sizeBound());
    try {
        overwrite(file, bytes);
    } catch (const std::system_error &) {
        try {
            backup.restore(file);
        } catch (const std::system_error &) {
            backup.keep();
        }
        // A copy an interrupted save left holds the text from before that save; the file as
        // it was now is no better.
        if (backup.isLeftover())
            backup.keep();
        throw;
    }
    backup.saved();
    return statusOf(file);
}

struct stat saveNewFile(const SaveFolder &folder, const std::string &name, SaveBytes &bytes,
                        TemporaryNaming naming, LastLook &look)
{
    removeStaleTemporaryFiles(folder);
    TemporaryFile file(folder, 0666, naming);
    reserveSpace(file.get(), bytes.sizeBound());
    writePieces(file.get(), bytes);
    syncFile(file.get());
    look.confirm(folder, name);
    struct stat written = {};
    if (!file.replace(name, &written))
        throwErrno(EACCES);
    return written;
}

// A new file with everything the old one had, or else the old one written in place.
struct stat replaceFile(const SaveFolder &folder, const std::string &name, int target,
                        const struct stat &status, SaveBytes &bytes, TemporaryNaming naming,
                        LastLook &look)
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
            reserveSpace(file->get(), bytes.sizeBound());
            const std::size_t size = writePieces(file->get(), bytes);
            syncFile(file->get());
            look.confirm(folder, name);
            struct stat written = {};
            if (file->replace(name, &written)) {
                // The text taken from what an interrupted save kept is on disk: that copy has
                // done its work.
                removeInterruptedSaveBackup(folder, name, target, look.chosenLeftover());
                return written;
            }
            // The bytes are given once: the file that holds them now gives them again.
            BytesOfFile again(file->get(), size);
            return writeInPlace(folder, name, target, status, again, naming, look);
        }
    }
    return writeInPlace(folder, name, target, status, bytes, naming, look);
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

struct stat saveFileSafely(const std::string &path, std::string_view bytes, TemporaryNaming naming,
                           const SaveChecks &checks)
{
    BytesAtHand pieces(bytes);
    return saveFileSafely(path, pieces, naming, checks);
}

struct stat saveFileSafely(const std::string &path, SaveBytes &bytes, TemporaryNaming naming,
                           const SaveChecks &checks)
{
    ignoreFileSizeSignal();
    LastLook look(checks);
    for (int round = 0;; ++round) {
        const SaveTarget target = resolveLinks(path);
        if (target.exists)
            requireWritableFile(target.status);
        const SaveFolder folder = SaveFolder::open(pathrules::directoryPart(target.path));
        const std::string name = pathrules::namePart(target.path);
        if (!target.exists)
            return saveNewFile(folder, name, bytes, naming, look);
        const FileDescriptor file = openExisting(folder, name);
        const struct stat status = statusOf(file.get());
        requireWritableFile(status);
        lockExclusively(file.get());
        // Another save may have put a new file under the name while we waited for the lock.
        struct stat named = {};
        const bool stillNamed =
            ::fstatat(folder.fd.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(named, status);
        if (!stillNamed && round < kLockRounds)
            continue;
        if (!stillNamed)
            throwErrno(EWOULDBLOCK);
        return replaceFile(folder, name, file.get(), statusOf(file.get()), bytes, naming, look);
    }
}

std::string saveTargetPath(const std::string &path)
{
    return resolveLinks(path).path;
}

void ignoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current = {};
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            !(current.sa_flags & SA_SIGINFO))
            std::signal(SIGXFSZ, SIG_IGN);
    });
}
