#include "platform/files/BackupCopy.h"

#include <cerrno>
#include <climits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kMaxNumber = 99;

} // namespace

BackupCopy::BackupCopy(const SaveFolder &folder, const std::string &name, const struct stat &old,
                       std::string_view bytes)
{
    try {
        create(folder, name, old);
    } catch (const std::system_error &failure) {
        if (!isRefusal(failure.code().value()))
            throw;
        std::optional<SaveFolder> home = SaveFolder::home();
        if (!home)
            throw;
        try {
            create(*home, name, old);
        } catch (const std::system_error &) {
            throw failure; // the file's own folder is the one the user knows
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

BackupCopy::~BackupCopy()
{
    if (folder_ && !name_.empty() && !kept_) {
        ::unlinkat(folder_->fd.get(), name_.c_str(), 0);
        folder_->sync();
    }
}

// Unnamed until it holds all the old bytes where the file system allows, so that a crash never
// leaves a part of them under a name that promises the whole.
void BackupCopy::create(const SaveFolder &folder, const std::string &name, const struct stat &old)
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

void BackupCopy::giveName()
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

// brief.txt~, or brief.txt.~1~ and so on when that name is taken (by another editor's backup,
// or by ours from a save that did not finish), cut to the folder's name limit.
std::string BackupCopy::candidateName(int number) const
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
