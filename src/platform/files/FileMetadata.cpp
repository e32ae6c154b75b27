#include "platform/files/FileMetadata.h"

#include "platform/files/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

bool isRefusal(int errnum)
{
    return errnum == EPERM || errnum == EACCES || errnum == ENOTSUP || errnum == EINVAL ||
           errnum == ENOSPC || errnum == EDQUOT || errnum == E2BIG || errnum == ERANGE;
}

// The names of the file's extended attributes; empty where the file system has none. Names
// this process may not see (trusted.* for an ordinary user) are left out by the system.
std::vector<std::string> attributeNames(int fd)
{
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS))
            return {};
        if (size < 0)
            throwErrno(errno);
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue; // grew meanwhile
        if (got < 0)
            throwErrno(errno);
        list.resize(static_cast<std::size_t>(got));
        std::vector<std::string> names;
        for (std::size_t start = 0; start < list.size();) {
            const std::size_t end = list.find('\0', start);
            names.push_back(list.substr(start, end - start));
            start = end == std::string::npos ? list.size() : end + 1;
        }
        return names;
    }
}

// False when the attribute vanished meanwhile.
bool attributeValue(int fd, const std::string &name, std::string &value)
{
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0 && errno == ENODATA)
            return false;
        if (size < 0)
            throwErrno(errno);
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE)
            continue;
        if (got < 0 && errno == ENODATA)
            return false;
        if (got < 0)
            throwErrno(errno);
        value.resize(static_cast<std::size_t>(got));
        return true;
    }
}

bool keepOwner(int to, const struct stat &old)
{
    const struct stat now = statusOf(to);
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid)
        return true;
    if (::fchown(to, old.st_uid, old.st_gid) == 0)
        return true;
    if (errno != EPERM)
        throwErrno(errno);
    return false;
}

// The attributes `from` has go over; those `to` got on its own (a folder's default ACL) go.
bool copyAttributes(int from, int to)
{
    std::vector<std::string> names;
    try {
        names = attributeNames(from);
    } catch (const std::system_error &failure) {
        if (isRefusal(failure.code().value()))
            return false;
        throw;
    }
    std::string value;
    for (const std::string &name : names) {
        if (!attributeValue(from, name, value))
            continue;
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            if (isRefusal(errno))
                return false;
            throwErrno(errno);
        }
    }
    for (const std::string &name : attributeNames(to)) {
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) {
            if (isRefusal(errno))
                return false;
            throwErrno(errno);
        }
    }
    return true;
}

// The inode flags a user sets with chattr that a new file would not have: no dump, no access
// times, compression, no copy-on-write, synchronous writes.
bool copyFlags(int from, int to)
{
    constexpr int kUserFlags =
        FS_NODUMP_FL | FS_NOATIME_FL | FS_COMPR_FL | FS_NOCOMP_FL | FS_NOCOW_FL | FS_SYNC_FL;
    int fromFlags = 0, toFlags = 0;
    if (::ioctl(from, FS_IOC_GETFLAGS, &fromFlags) != 0 ||
        ::ioctl(to, FS_IOC_GETFLAGS, &toFlags) != 0)
        return (fromFlags & kUserFlags) == 0; // a file system without flags
    const int wanted = (toFlags & ~kUserFlags) | (fromFlags & kUserFlags);
    return wanted == toFlags || ::ioctl(to, FS_IOC_SETFLAGS, &wanted) == 0;
}

} // namespace

bool copyMetadata(int from, const struct stat &old, int to)
{
    if (!keepOwner(to, old))
        return false;
    // After fchown, which clears the set-user-ID bit.
    if (::fchmod(to, old.st_mode & 07777) != 0)
        throwErrno(errno);
    // Before any byte is written: copy-on-write can only be switched off on an empty file.
    if (!copyAttributes(from, to) || !copyFlags(from, to))
        return false;
    // The system may quietly drop a bit (set-group-ID for a group we are not in).
    const struct stat now = statusOf(to);
    return now.st_uid == old.st_uid && now.st_gid == old.st_gid &&
           (now.st_mode & 07777) == (old.st_mode & 07777);
}
