#include "platform/app/FolderNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

std::vector<std::string> namesInFolder(int folder,
                                       const std::function<bool(std::string_view)> &wanted)
{
    std::vector<std::string> names;
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return names;
    DIR *listing = ::fdopendir(listed);
    if (!listing) {
        ::close(listed);
        return names;
    }
    while (const dirent *entry = ::readdir(listing))
        if (wanted(entry->d_name))
            names.emplace_back(entry->d_name);
    ::closedir(listing);
    return names;
}
