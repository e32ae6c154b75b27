#pragma once
// The new file of a save, written beside the target and locked until it has taken the
// target's place.
#include "platform/files/SaveFolder.h"

#include <string>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>

enum class TemporaryNaming {
    // An unnamed file (O_TMPFILE) that gets its name only just before the rename, where the
    // file system allows it; a crash before then leaves nothing behind.
    UnnamedWherePossible,
    // A named ".quillora-save-XXXXXX" from the start, as on file systems without O_TMPFILE.
    Named,
};

// The name prefix of our temporary files, followed by six letters or digits.
inline constexpr std::string_view kTemporaryFilePrefix = ".quillora-save-";

class TemporaryFile {
public:
    // mode as for a new file; the umask applies.
    TemporaryFile(const SaveFolder &folder, mode_t mode, TemporaryNaming naming);
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    ~TemporaryFile();

    int get() const { return fd_.get(); }

    // Takes the place of the folder's entry `target`; false when the folder refuses it (the
    // target is another user's file in a sticky folder, or a mount point), with nothing changed.
    // placed, where given, gets the file's status in its place (the rename sets its change time).
    bool replace(const std::string &target, struct stat *placed = nullptr);

    // Gives the file the name `name` for good, where no entry has it yet: false when one has,
    // with nothing changed. The file is then no temporary one any more.
    bool nameAs(const std::string &name);

private:
    void createNamed(mode_t mode);
    void giveName();

    const SaveFolder &folder_;
    FileDescriptor fd_;
    std::string name_;
};

// Removes our temporary files that no running save holds any more: a killed save left them.
// Whoever's they are, where we may remove them (root saving another user's file leaves one of
// that user's where the file system has no unnamed files).
void removeStaleTemporaryFiles(const SaveFolder &folder);
