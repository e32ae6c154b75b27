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
#include "platform/files/TemporaryFile.h"

#include <cerrno>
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

// Returns the status of the file that holds the bytes now, as a later look at it finds it.
struct stat saveFileSafely(const std::string &path, std::string_view bytes,
                           TemporaryNaming naming = TemporaryNaming::UnnamedWherePossible);

// The file that a save of path writes: symbolic links followed to their end (not past a
// missing one), so that the links stay. ELOOP after too many.
std::string saveTargetPath(const std::string &path);

// A write beyond the file size limit (RLIMIT_FSIZE) then fails with EFBIG instead of ending the
// program with SIGXFSZ and the unsaved text with it. A handler someone installed stays.
// Saving calls it; calling it at start-up as well does no harm.
void ignoreFileSizeSignal();
