#pragma once
// What tells one state of a file from another: its device, inode, size, modification time and
// change time, taken when the file is read or saved, so that a later save can see that another
// program renamed a new file over it or rewrote it meanwhile. The change time is the one an
// ordinary program cannot set back: a copy that kept the size and put the old modification time
// back (cp -p, rsync -t, tar x) still shows.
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
    timespec changed{};

    static FileIdentity of(const struct stat &status);

    // The file path names now, symbolic links followed; unknown when there is none.
    static FileIdentity current(const std::string &path);

    friend bool operator==(const FileIdentity &a, const FileIdentity &b)
    {
        return a.known == b.known && a.device == b.device && a.inode == b.inode &&
               a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
               a.modified.tv_nsec == b.modified.tv_nsec && a.changed.tv_sec == b.changed.tv_sec &&
               a.changed.tv_nsec == b.changed.tv_nsec;
    }
};

// Whether the file path names is no longer the one recorded. False when nothing was recorded,
// and when no file has the name any more: a save then overwrites nothing.
bool changedOnDisk(const FileIdentity &recorded, const std::string &path);
