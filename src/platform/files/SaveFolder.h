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
    std::string path; // as it was opened; "." for the current folder

    // Makes the folder's entries durable, where it is open for reading.
    void sync() const;

    // The folder part of a path; empty for the current folder.
    static SaveFolder open(const std::string &path);

    // Our private folder for backups of files whose own folder is closed to us:
    // $XDG_STATE_HOME/quillora, by default ~/.local/state/quillora, ours alone (mode 0700).
    // With create, it is made where it is missing. Empty when there is none to be had, or when
    // the folder under that name is not ours.
    static std::optional<SaveFolder> privateState(bool create);
};
