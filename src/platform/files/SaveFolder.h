#pragma once
// A folder that a save works in by descriptor, so that long paths and a folder renamed
// meanwhile do not matter. Listing and syncing need it open for reading, which a folder
// without read permission refuses; then it is only a place to look names up in.
#include "platform/files/FileDescriptor.h"

#include <optional>
#include <string>

struct SaveFolder {
    FileDescriptor fd;
    bool readable = false;

    // Makes the folder's entries durable, where it is open for reading.
    void sync() const;

    // The folder part of a path; empty for the current folder.
    static SaveFolder open(const std::string &path);

    // The user's home folder, where a backup goes when the file's own folder is closed to us.
    static std::optional<SaveFolder> home();
};
