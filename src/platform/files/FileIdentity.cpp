/*
 * Records a file's stat fields as an identity, and compares a recorded one with what its path
 * leads to now.
 */
#include "platform/files/FileIdentity.h"

FileIdentity FileIdentity::of(const struct stat &status)
{
    FileIdentity identity;
    identity.known = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modified = status.st_mtim;
    identity.changed = status.st_ctim;
    return identity;
}

FileIdentity FileIdentity::current(const std::string &path)
{
    struct stat status = {};
    // stat follows symbolic links, so a link yields its target's identity.
    return ::stat(path.c_str(), &status) == 0 ? of(status) : FileIdentity();
}

bool changedOnDisk(const FileIdentity &recorded, const std::string &path)
{
    if (!recorded.known)
        return false;
    const FileIdentity now = FileIdentity::current(path);
    // A failed stat gives false too, so a deleted file is not reported as changed.
    return now.known && !(now == recorded);
}
