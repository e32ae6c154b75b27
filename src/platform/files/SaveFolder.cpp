#include "platform/files/SaveFolder.h"

#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

void SaveFolder::sync() const
{
    if (readable)
        ::fsync(fd.get());
}

SaveFolder SaveFolder::open(const std::string &path)
{
    const std::string name = path.empty() ? std::string(".") : path;
    SaveFolder folder;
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

std::optional<SaveFolder> SaveFolder::home()
{
    const char *home = std::getenv("HOME");
    const passwd *user = home && *home ? nullptr : ::getpwuid(::geteuid());
    const std::string path = home && *home ? home : user ? user->pw_dir : "";
    if (path.empty())
        return std::nullopt;
    try {
        return open(path);
    } catch (const std::system_error &) {
        return std::nullopt;
    }
}
