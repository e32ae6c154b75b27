#include "platform/files/BackupCopy.h"

#include "platform/app/FolderNames.h"

#include "document/PathRules.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/FileMetadata.h"
#include "platform/files/SafeFileSave.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kBackupSuffix = ".quillora-backup";

std::size_t nameLimit(int folder)
{
    const long limit = ::fpathconf(folder, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

std::string hex(std::uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return text;
}

// prefix + name + suffix, the name cut where the whole would pass the folder's limit; then a
// hash of the whole name keeps two long names with one beginning apart.
std::string fitted(int folder, std::string_view prefix, std::string_view name,
                   const std::string &suffix)
{
    const std::size_t limit = nameLimit(folder);
    if (prefix.size() + name.size() + suffix.size() <= limit)
        return std::string(prefix) + std::string(name) + suffix;
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    const std::string tag = '~' + hex(hash);
    std::string base(name.substr(0, limit - prefix.size() - suffix.size() - tag.size()));
    // Not in the middle of a UTF-8 sequence.
    while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xC0) == 0x80)
        base.pop_back();
    if (!base.empty() && (static_cast<unsigned char>(base.back()) & 0x80))
        base.pop_back();
    return std::string(prefix) + base + tag + suffix;
}

// What ties a copy to its file, whatever name or link the file is reached by: the file's
// device and inode, and its birth time where the file system keeps one, so that a file made
// anew under a freed inode is another file.
std::string tieOf(int fd)
{
    const struct stat status = statusOf(fd);
    std::string tie = hex(status.st_dev) + '-' + hex(status.st_ino);
    struct statx birth = {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME))
        tie += '-' + hex(static_cast<std::uint64_t>(birth.stx_btime.tv_sec)) + '.' +
               hex(birth.stx_btime.tv_nsec);
    return tie;
}

std::string tiedSuffix(const std::string &tie)
{
    return '.' + tie + std::string(kBackupSuffix);
}

std::string besideName(const SaveFolder &folder, const std::string &name, const std::string &tie)
{
    return fitted(folder.fd.get(), ".", name, tiedSuffix(tie));
}

std::string stateName(const SaveFolder &state, const std::string &name, const std::string &tie)
{
    return fitted(state.fd.get(), "", name, tiedSuffix(tie));
}

// A copy of ours is a regular file with one link, ours or the file's owner's (we gave it the
// file's owner). Anything else under the name, in a folder others may write, is not trusted to
// hold the old text.
std::optional<struct stat> copyOfOurs(const SaveFolder &folder, const std::string &name,
                                      uid_t fileOwner)
{
    struct stat status = {};
    if (::fstatat(folder.fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && status.st_nlink == 1 &&
        (status.st_uid == ::geteuid() || status.st_uid == fileOwner))
        return status;
    return std::nullopt;
}

// Where the file's folder refuses the copy, or has no room for it, our own folder may still.
bool triesStateFolder(int errnum)
{
    return isRefusal(errnum) || errnum == ENOSPC || errnum == EDQUOT;
}

struct Leftover {
    std::optional<SaveFolder> stateFolder; // empty: beside the file
    std::string name;
    FileIdentity identity; // the copy's own
};

// The names in folder that end in suffix (and begin with prefix), the expected one first; only
// the expected one where the folder cannot be listed.
std::vector<std::string> candidates(const SaveFolder &folder, const std::string &expected,
                                    std::string_view prefix, const std::string &suffix)
{
    std::vector<std::string> names{expected};
    if (!folder.readable)
        return names;
    for (std::string &found : namesInFolder(folder.fd.get(), [&](std::string_view name) {
             return name != expected && name.size() > prefix.size() + suffix.size() &&
                    name.starts_with(prefix) && name.ends_with(suffix);
         }))
        names.push_back(std::move(found));
    return names;
}

std::optional<Leftover> leftoverIn(const SaveFolder &folder, const std::string &expected,
                                   std::string_view prefix, const std::string &suffix,
                                   uid_t fileOwner)
{
    for (std::string &name : candidates(folder, expected, prefix, suffix))
        if (const std::optional<struct stat> copy = copyOfOurs(folder, name, fileOwner))
            return Leftover{std::nullopt, std::move(name), FileIdentity::of(*copy)};
    return std::nullopt;
}

// The copy an interrupted save of the file open as `file` left: beside it under any of its
// names, or in our private folder.
std::optional<Leftover> findLeftover(const SaveFolder &folder, const std::string &name, int file)
{
    const std::string tie = tieOf(file);
    const uid_t owner = statusOf(file).st_uid;
    if (std::optional<Leftover> beside =
            leftoverIn(folder, besideName(folder, name, tie), ".", tiedSuffix(tie), owner))
        return beside;
    std::optional<SaveFolder> state = SaveFolder::privateState(false);
    if (!state)
        return std::nullopt;
    std::optional<Leftover> inState =
        leftoverIn(*state, stateName(*state, name, tie), "", tiedSuffix(tie), owner);
    if (inState)
        inState->stateFolder = std::move(state);
    return inState;
}

} // namespace

BackupCopy::BackupCopy(const SaveFolder &folder, const std::string &name, int file,
                       const struct stat &old, TemporaryNaming naming,
                       const FileIdentity &chosenLeftover)
{
    // Opened for writing only: without its old bytes the file cannot be written in place.
    if ((::fcntl(file, F_GETFL) & O_ACCMODE) == O_WRONLY)
        throwErrno(EACCES);
    if (std::optional<Leftover> left = findLeftover(folder, name, file)) {
        stateFolder_ = std::move(left->stateFolder);
        folder_ = stateFolder_ ? &*stateFolder_ : &folder;
        name_ = std::move(left->name);
        leftover_ = true;
        // It stays unless the save ends with its text on disk (saved()).
        kept_ = true;
        chosen_ = chosenLeftover.known && left->identity == chosenLeftover;
        keepAside(folder, file, old, naming);
        return;
    }
    const std::string tie = tieOf(file);
    try {
        write(folder, besideName(folder, name, tie), file, old, naming);
    } catch (const std::system_error &failure) {
        // EEXIST: the name is taken by what is no copy of ours.
        if (!triesStateFolder(failure.code().value()) && failure.code().value() != EEXIST)
            throw;
        stateFolder_ = SaveFolder::privateState(true);
        if (!stateFolder_)
            throw;
        removeStaleTemporaryFiles(*stateFolder_);
        try {
            write(*stateFolder_, stateName(*stateFolder_, name, tie), file, old, naming);
        } catch (const std::system_error &) {
            throw failure; // the file's own folder is the one the user knows
        }
    }
}

BackupCopy::~BackupCopy()
{
    if (folder_ && !kept_) {
        ::unlinkat(folder_->fd.get(), name_.c_str(), 0);
        folder_->sync();
    }
}

void BackupCopy::restore(int file)
{
    if (!bytes_)
        throwErrno(EIO);
    const std::size_t size = copyFileBytes(bytes_->get(), file);
    if (::ftruncate(file, static_cast<off_t>(size)) != 0)
        throwErrno(errno);
    syncFile(file);
}

// A new file in folder with the file's bytes, and before the first of them its owner, group,
// mode, ACL and attributes (or mode 0600), so that the old text is never open to more than the
// file is.
void BackupCopy::copyInto(const SaveFolder &folder, int file, const struct stat &old,
                          TemporaryNaming naming)
{
    bytes_.reset();
    bytes_.emplace(folder, 0600, naming);
    struct stat likeTheFile = old;
    likeTheFile.st_mode &= S_IFMT | 0777;
    if (!copyMetadata(file, likeTheFile, bytes_->get()) && ::fchmod(bytes_->get(), 0600) != 0)
        throwErrno(errno);
    copyFileBytesToDisk(file, bytes_->get());
}

// Unnamed, or under a temporary name, until it holds all the old bytes, so that a crash never
// leaves a part of them under a name that promises the whole.
void BackupCopy::write(const SaveFolder &folder, const std::string &backupName, int file,
                       const struct stat &old, TemporaryNaming naming)
{
    try {
        copyInto(folder, file, old, naming);
        syncFile(bytes_->get());
        if (!bytes_->nameAs(backupName))
            throwErrno(EEXIST);
    } catch (...) {
        bytes_.reset();
        throw;
    }
    folder_ = &folder;
    name_ = backupName;
    folder.sync();
}

// The file's bytes as they are, for putting them back should this save fail: beside the file
// or in our own folder, never named for good. Without a place for them a failing save leaves
// the file as far as it got; the leftover holds the text from before either way.
void BackupCopy::keepAside(const SaveFolder &folder, int file, const struct stat &old,
                           TemporaryNaming naming)
{
    try {
        copyInto(folder, file, old, naming);
        return;
    } catch (const std::system_error &failure) {
        bytes_.reset();
        if (!triesStateFolder(failure.code().value()))
            throw;
    }
    scratchFolder_ = SaveFolder::privateState(true);
    if (!scratchFolder_)
        return;
    try {
        copyInto(*scratchFolder_, file, old, naming);
    } catch (const std::system_error &) {
        bytes_.reset();
    }
}

std::optional<InterruptedSaveCopy> interruptedSaveCopy(const std::string &path)
{
    try {
        const std::string target = saveTargetPath(path);
        const std::string folderPath = pathrules::directoryPart(target);
        const SaveFolder folder = SaveFolder::open(folderPath);
        const std::string name = pathrules::namePart(target);
        // Not blocking on a FIFO, and never its data: only the status is read.
        const FileDescriptor file = openAt(folder.fd.get(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
        const std::optional<Leftover> left = findLeftover(folder, name, file.get());
        if (!left)
            return std::nullopt;
        return InterruptedSaveCopy{left->stateFolder ? left->stateFolder->path + '/' + left->name
                                                     : folderPath + left->name,
                                   left->identity};
    } catch (const std::system_error &) {
        return std::nullopt;
    }
}

void removeInterruptedSaveBackup(const SaveFolder &folder, const std::string &name, int file,
                                 const FileIdentity &chosenLeftover)
{
    if (!chosenLeftover.known)
        return;
    try {
        const std::optional<Leftover> left = findLeftover(folder, name, file);
        if (!left || !(left->identity == chosenLeftover))
            return;
        const SaveFolder &in = left->stateFolder ? *left->stateFolder : folder;
        if (::unlinkat(in.fd.get(), left->name.c_str(), 0) == 0)
            in.sync();
    } catch (const std::system_error &) {
        // The new text is saved; a copy we could not remove only stays.
    }
}
