#pragma once
// The old bytes of a file that is written in place, synced under a name of ours before the file
// is touched, and removed once the new bytes are on disk, unless still needed.
//
// The copy lies beside the file as ".brief.txt.<tie>.quillora-backup"; where that folder is
// closed to us, in our private folder (SaveFolder::privateState) as
// "brief.txt.<tie>.quillora-backup". The tie is the file's device and inode, and its birth time
// where the file system keeps one ("<device>-<inode>-<seconds>.<nanoseconds>", hexadecimal), so
// that the copy is found through every name and hard link of the file in its folder, and never
// for another file that got the name or a freed inode. A name another editor uses
// ("brief.txt~") is never touched. The copy has the file's owner, group, mode, ACL and extended
// attributes before its first byte, or mode 0600 where they cannot all be given.
//
// A copy that an interrupted save left holds the text from before that save, while the file may
// hold a part of the new one: the next save keeps that copy instead of copying the file. It is
// removed only by a save of the text the user took from it (chosenLeftover, the copy's identity
// as found), once that text is on disk; otherwise it stays where the user was told it is.
#include "platform/files/FileIdentity.h"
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
               TemporaryNaming naming, const FileIdentity &chosenLeftover = {});
    BackupCopy(const BackupCopy &) = delete;
    BackupCopy &operator=(const BackupCopy &) = delete;
    ~BackupCopy();

    // The only intact copy of the old text now: it stays.
    void keep() { kept_ = true; }

    // The copy is one an interrupted save left, not one of this save's file.
    bool isLeftover() const { return leftover_; }

    // The new text is on disk: a leftover the text was taken from has done its work.
    void saved()
    {
        if (chosen_)
            kept_ = false;
    }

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
    bool chosen_ = false;
    // Where the bytes to restore lie: the copy itself, or for a leftover, a file of its own
    // (in scratchFolder_ where the file's folder refuses it).
    std::optional<SaveFolder> scratchFolder_;
    std::optional<TemporaryFile> bytes_;
};

// A copy an interrupted save left: where it is, and its own identity, by which a later save
// knows it is the copy the user took the text from.
struct InterruptedSaveCopy {
    std::string path;
    FileIdentity identity;
};

// The copy an interrupted save of the file `path` left, if there is one. For asking the user on
// opening the file whether to take the text from before that save.
std::optional<InterruptedSaveCopy> interruptedSaveCopy(const std::string &path);

// Removes the copy an interrupted save of folder's `name`, open as `file`, left, where it is the
// copy chosenLeftover and we may; for a save that put its text on disk in another way.
void removeInterruptedSaveBackup(const SaveFolder &folder, const std::string &name, int file,
                                 const FileIdentity &chosenLeftover);
