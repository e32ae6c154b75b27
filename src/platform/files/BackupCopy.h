#pragma once
// The old bytes of a file that is written in place, synced under a name of ours before the file
// is touched, and removed once the new bytes are on disk, unless still needed.
//
// The copy lies beside the file as ".brief.txt.quillora-backup"; where that folder is closed to
// us, in our private folder (SaveFolder::privateState) as
// "brief.txt.<folder's device>-<folder's inode>.quillora-backup". A name another editor uses
// ("brief.txt~") is never touched. The copy has the file's owner, group, mode, ACL and extended
// attributes before its first byte, or mode 0600 where they cannot all be given.
//
// A copy that an interrupted save left holds the text from before that save, while the file may
// hold a part of the new one: the next save keeps that copy instead of copying the file, and
// removes it once its own new text is on disk.
#include "platform/files/SaveFolder.h"
#include "platform/files/TemporaryFile.h"

#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

class BackupCopy {
public:
    // For the file `name` in folder, open for reading and writing as `file`, with status `old`.
    // The bytes are copied from the file a piece at a time, not held.
    BackupCopy(const SaveFolder &folder, const std::string &name, int file, const struct stat &old,
               TemporaryNaming naming);
    BackupCopy(const BackupCopy &) = delete;
    BackupCopy &operator=(const BackupCopy &) = delete;
    ~BackupCopy();

    // The only intact copy of the old text now: it stays.
    void keep() { kept_ = true; }

    // The copy is one an interrupted save left, not one of this save's file.
    bool isLeftover() const { return leftover_; }

    // Writes the bytes the file had when this was made back into it, and syncs it. For a
    // leftover those are the file's bytes then, kept aside unnamed, not the leftover's.
    void restore(int file);

private:
    void copyInto(const SaveFolder &folder, int file, const struct stat &old,
                  TemporaryNaming naming);
    void write(const SaveFolder &folder, const std::string &backupName, int file,
               const struct stat &old, TemporaryNaming naming);
    void keepAside(const SaveFolder &folder, int file, const struct stat &old,
                   TemporaryNaming naming);

    std::optional<SaveFolder> stateFolder_;
    const SaveFolder *folder_ = nullptr;
    std::string name_;
    bool kept_ = false;
    bool leftover_ = false;
    // Where the bytes to restore lie: the copy itself, or for a leftover, a file of its own
    // (in scratchFolder_ where the file's folder refuses it).
    std::optional<SaveFolder> scratchFolder_;
    std::optional<TemporaryFile> bytes_;
};

// The path of the copy an interrupted save of the file `path` left; empty when there is none.
// For telling the user on opening the file where the text from before that save is.
std::string interruptedSaveBackup(const std::string &path);

// Removes the copy an interrupted save of folder's `name` left, where there is one and we may;
// for a save that put the new text on disk in another way.
void removeInterruptedSaveBackup(const SaveFolder &folder, const std::string &name,
                                 const struct stat &file);
