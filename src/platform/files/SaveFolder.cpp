#include "platform/files/SaveFolder.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// $XDG_STATE_HOME when it is an absolute path, as the base directory rules say; else
// ~/.local/state. Empty without a home folder.
std::string stateHome()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return state;
    const char *home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.local/state";
    // The reentrant lookup: a save asks from a thread of its own.
    passwd entry = {};
    passwd *user = nullptr;
    std::vector<char> buffer(4096);
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &user) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return user && user->pw_dir && *user->pw_dir ? std::string(user->pw_dir) + "/.local/state"
                                                 : std::string();
}

// Every missing folder along path, each made 0700 as the base directory rules ask.
void makeFolders(const std::string &path)
{
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return; // the open afterwards says why
        if (end == std::string::npos)
            return;
    }
}

} // namespace

void SaveFolder::sync() const
{
    if (readable)
        ::fsync(fd.get());
}

SaveFolder SaveFolder::open(const std::string &path)
{
    const std::string name = path.empty() ? std::string(".") : path;
    SaveFolder folder;
    folder.path = name;
    try {
        folder.fd = openAt(AT_FDCWD, name, O_RDONLY | O_DIRECTORY);
        folder.readable = true;
    } catch (const std::system_error &failure) {
        if (failure.code().value() != EACCES)
            throw;
        folder.fd = openAt(AT_FDCWD, name, O_PATH | O_DIRECTORY);
    }
    return folder;
}

std::optional<SaveFolder> SaveFolder::privateState(bool create)
{
    const std::string base = stateHome();
    if (base.empty())
        return std::nullopt;
    const std::string path = base + "/quillora";
    if (create)
        makeFolders(path);
    SaveFolder folder;
    folder.path = path;
    try {
        folder.fd = openAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    } catch (const std::system_error &) {
        return std::nullopt;
    }
    folder.readable = true;
    // The copies in it hold texts whose own folders keep others out.
    const struct stat status = statusOf(folder.fd.get());
    if (status.st_uid != ::geteuid())
        return std::nullopt;
    if ((status.st_mode & 07777) != 0700 && ::fchmod(folder.fd.get(), 0700) != 0)
        return std::nullopt;
    return folder;
}
