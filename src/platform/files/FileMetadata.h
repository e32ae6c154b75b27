#pragma once
// What a file carries besides its bytes: owner, group, mode, inode flags and extended attributes
// (POSIX ACLs and security labels among them), handed on from a file to the one that replaces it.
#include <sys/stat.h>

// Gives the file `to` the owner, group, mode, flags and extended attributes of `from`, whose status
// is `old`. False when the system does not let us keep one of them (an ordinary user cannot give a
// file away, nor set another's group or a trusted attribute); then `to` must not replace `from`.
// Other failures are thrown as std::system_error.
bool copyMetadata(int from, const struct stat &old, int to);
