#pragma once
// What tells one state of a file from another: its device, inode, size and modification time,
// taken when the file is read or saved, so that a later save can see that another program
// renamed a new file over it or rewrote it meanwhile.
#include <string>

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    static FileIdentity of(const struct stat &status);

    // The file path names now, symbolic links followed; unknown when there is none.
    static FileIdentity current(const std::string &path);

    friend bool operator==(const FileIdentity &a, const FileIdentity &b)
    {
        return a.known == b.known && a.device == b.device && a.inode == b.inode &&
               a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
               a.modified.tv_nsec == b.modified.tv_nsec;
    }
};

// Whether the file path names is no longer the one recorded. False when nothing was recorded,
// and when no file has the name any more: a save then overwrites nothing.
bool changedOnDisk(const FileIdentity &recorded, const std::string &path);
