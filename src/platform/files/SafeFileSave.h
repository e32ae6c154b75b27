#pragma once
// Putting new bytes into a file so that neither a failure nor a crash loses what was there.
//
// Normally a complete, synced new file takes the old one's place in one rename, carrying the
// old one's owner, group, mode, flags and extended attributes. A file with more hard links, a file
// in a folder we may not write, and a file whose owner, group or attributes a new file could not
// keep are instead written in place beside a synced backup of the old bytes (BackupCopy.h), so a
// crash in between leaves the old text there. The file is locked (flock) while it is written, so
// two saves of one file never mix. A file whose mode lets nobody write it is not written, also
// not by root.
//
// Failures are thrown as std::system_error carrying the errno of the call that failed.
#include "platform/files/FileIdentity.h"
#include "platform/files/TemporaryFile.h"

#include <cerrno>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

// The name is taken by something that is no regular file (a FIFO, a device, a socket), which a
// file put in its place would break. Carries EINVAL.
class NotRegularFileError : public std::system_error {
public:
    NotRegularFileError() : std::system_error(EINVAL, std::generic_category()) {}
};

// The bytes of a save as they come, piece by piece, so that no copy of them all is needed.
class SaveBytes {
public:
    // At least as many bytes as will come, for reserving the room on disk.
    virtual std::size_t sizeBound() const = 0;
    // The next piece, valid until the next call; empty after the last. What it throws ends the
    // save with nothing changed.
    virtual std::string_view next() = 0;

protected:
    ~SaveBytes() = default;
};

// What a save looks at on the way for the user's sake.
struct SaveChecks {
    // The file as the user last had it (read or saved). Where the name leads to another file or
    // another state of it at the last moment, under the save's lock just before the rename or
    // the first write in place, overwriteChanged is asked once (on the saving thread); false
    // ends the save with nothing changed, by SaveDeclined. Unknown or no question: no look.
    FileIdentity expected;
    std::function<bool()> overwriteChanged;
    // The copy an interrupted save left whose text this is (BackupCopy.h): removed once the
    // text is on disk. Unknown: every such copy stays.
    FileIdentity chosenLeftover;
};

// The user chose to keep the file another program changed during the save.
class SaveDeclined : public std::exception {
public:
    const char *what() const noexcept override { return "save declined"; }
};

// The size of the pieces a save writes.
inline constexpr std::size_t kSavePieceSize = std::size_t(1) << 20;

// Returns the status of the file that holds the bytes now, as a later look at it finds it.
struct stat saveFileSafely(const std::string &path, SaveBytes &bytes,
                           TemporaryNaming naming = TemporaryNaming::UnnamedWherePossible,
                           const SaveChecks &checks = {});
// The bytes at hand, written through the same pieces.
struct stat saveFileSafely(const std::string &path, std::string_view bytes,
                           TemporaryNaming naming = TemporaryNaming::UnnamedWherePossible,
                           const SaveChecks &checks = {});

// The file that a save of path writes: symbolic links followed to their end (not past a
// missing one), so that the links stay. ELOOP after too many.
std::string saveTargetPath(const std::string &path);

// A write beyond the file size limit (RLIMIT_FSIZE) then fails with EFBIG instead of ending the
// program with SIGXFSZ and the unsaved text with it. A handler someone installed stays.
// Saving calls it; calling it at start-up as well does no harm.
void ignoreFileSizeSignal();
