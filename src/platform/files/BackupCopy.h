#pragma once
// The old bytes of a file that is written in place, synced under a name the user finds
// ("brief.txt~" beside the file) before the file is touched, and removed once the new bytes
// are on disk, unless it is still needed.
#include "platform/files/SaveFolder.h"

#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

class BackupCopy {
public:
    // Beside the file `name` in folder, or in the home folder when that one is closed to us.
    // The copy has the file's owner, group and mode where we may give them, else mode 0600.
    BackupCopy(const SaveFolder &folder, const std::string &name, const struct stat &old,
               std::string_view bytes);
    BackupCopy(const BackupCopy &) = delete;
    BackupCopy &operator=(const BackupCopy &) = delete;
    ~BackupCopy();

    // The only intact copy of the old text now: it stays.
    void keep() { kept_ = true; }

private:
    void create(const SaveFolder &folder, const std::string &name, const struct stat &old);
    void giveName();
    std::string candidateName(int number) const;

    std::optional<SaveFolder> homeFolder_;
    const SaveFolder *folder_ = nullptr;
    std::string base_;
    FileDescriptor fd_;
    std::string name_;
    bool kept_ = false;
};
