#include "platform/app/RunFolder.h"

#include "platform/app/FolderNames.h"

#include <QDir>
#include <QFile>

#include <string_view>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPrefix[] = "quillora-";
// What QTemporaryDir puts after the prefix.
constexpr std::size_t kRandomLength = 6;

bool isRunFolderName(std::string_view name)
{
    const std::string_view prefix(kPrefix);
    if (!name.starts_with(prefix) || name.size() != prefix.size() + kRandomLength)
        return false;
    for (const char c : name.substr(prefix.size()))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// What a run leaves in its folder: Qt's settings file with its lock and its files being
// written, and a print job's spool file.
bool isLeftByARun(const char *name)
{
    return std::strcmp(name, "job.spool") == 0 || std::strcmp(name, "QtProject.conf") == 0 ||
           std::strncmp(name, "QtProject.conf.", std::strlen("QtProject.conf.")) == 0;
}

bool earlier(const timespec &a, const timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The regular files in the open folder, or false when it holds anything else. A folder that
// cannot be listed gives no names: removing it then fails unless it is empty.
bool filesLeftByARun(int folder, std::vector<std::string> &names)
{
    names =
        namesInFolder(folder, [](std::string_view name) { return name != "." && name != ".."; });
    return std::all_of(names.begin(), names.end(), [folder](const std::string &name) {
        struct stat status = {};
        return isLeftByARun(name.c_str()) &&
               ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(status.st_mode);
    });
}

void removeIfEnded(int parent, const char *name, const timespec &before)
{
    const int folder =
        ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (folder < 0)
        return;
    struct stat status = {};
    std::vector<std::string> names;
    // A run locks its folder just after making it: one made since this run began may be
    // another's that is not locked yet.
    if (::fstat(folder, &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
        (status.st_mode & 07777) == 0700 && earlier(status.st_ctim, before) &&
        ::flock(folder, LOCK_EX | LOCK_NB) == 0 && filesLeftByARun(folder, names)) {
        for (const std::string &file : names)
            ::unlinkat(folder, file.c_str(), 0);
        ::unlinkat(parent, name, AT_REMOVEDIR);
    }
    ::close(folder);
}

} // namespace

RunFolder::RunFolder() : folder_(QDir::tempPath() + u'/' + QLatin1String(kPrefix) + "XXXXXX")
{
    if (folder_.isValid())
        lock_ = ::open(QFile::encodeName(folder_.path()).constData(),
                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (lock_ >= 0)
        ::flock(lock_, LOCK_SH);
}

RunFolder::~RunFolder()
{
    if (lock_ >= 0)
        ::close(lock_);
}

void removeEndedRunFolders(const QString &folder, const timespec &before)
{
    const int parent =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    const std::vector<std::string> candidates = namesInFolder(parent, isRunFolderName);
    for (const std::string &name : candidates)
        removeIfEnded(parent, name.c_str(), before);
    ::close(parent);
}
