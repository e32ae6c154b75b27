#pragma once
// Putting new bytes into a file so that neither a failure nor a crash loses what was there.
//
// Normally a complete, synced new file takes the old one's place in one rename, carrying the
// old one's owner, group, mode, flags and extended attributes. A file with more hard links, a file
// in a folder we may not write, and a file whose owner, group or attributes a new file could not
// keep are instead written in place; a synced copy of the old bytes, "brief.txt~" beside the
// file (or in the home folder when the file's folder is closed to us), lasts until the new
// bytes are on disk, so a crash in between leaves the old text there. The file is locked
// (flock) while it is written, so two saves of one file never mix.
//
// Failures are thrown as std::system_error carrying the errno of the call that failed.
#include "platform/files/TemporaryFile.h"

#include <string>
#include <string_view>

void saveFileSafely(const std::string &path, std::string_view bytes,
                    TemporaryNaming naming = TemporaryNaming::UnnamedWherePossible);
