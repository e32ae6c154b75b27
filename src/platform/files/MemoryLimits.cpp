/*
 * Works out how many more bytes the process can take by folding several limits into one running
 * minimum, which stays empty until a source yields a number. A source that cannot be read is
 * passed over, while a limit already used up counts as zero room. The files are read afresh on
 * each call, so the result is a snapshot that can be out of date by the time memory is allocated.
 */
#include "platform/files/MemoryLimits.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// An empty least means no bound so far, which differs from a bound of 0.
void takeLeast(std::optional<std::uint64_t> &least, std::uint64_t value)
{
    least = least ? std::min(*least, value) : value;
}

std::string fileText(const std::string &path)
{
    // A file that cannot be opened gives an empty text, in which the callers then find no number.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The number a cgroup file holds; empty for "max", a missing file or anything else.
std::optional<std::uint64_t> numberIn(const std::string &path)
{
    std::istringstream text(fileText(path));
    std::uint64_t value = 0;
    if (!(text >> value))
        return std::nullopt;
    return value;
}

// The value of a "Name:   1234 kB" line of a /proc file, in bytes.
std::optional<std::uint64_t> kilobytesIn(const std::string &path, std::string_view field)
{
    std::istringstream text(fileText(path));
    for (std::string line; std::getline(text, line);) {
        // The colon must follow directly, so a longer name that begins with field does not match.
        // The size test comes first to keep the index within the line.
        if (!line.starts_with(field) || line.size() <= field.size() || line[field.size()] != ':')
            continue;
        std::istringstream value(line.substr(field.size() + 1));
        std::uint64_t kilobytes = 0;
        if (value >> kilobytes)
            return kilobytes * 1024;
    }
    return std::nullopt;
}

void takeLimitRoom(std::optional<std::uint64_t> &least, int resource, std::string_view used)
{
    rlimit limit{};
    // The soft limit is the one the system enforces.
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return;
    const std::optional<std::uint64_t> size = kilobytesIn("/proc/self/status", used);
    const std::uint64_t present = size.value_or(0);
    // The values are unsigned, so a size above the limit must give 0 rather than wrap round to a
    // huge room. With a limit of 4 GiB and 1 GiB present, 3 GiB remain; an unreadable size counts
    // as 0.
    takeLeast(least, limit.rlim_cur > present ? limit.rlim_cur - present : 0);
}

bool isFolder(const std::string &path)
{
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// From the group's folder up to the controller's root, the room each level's limit leaves.
void takeGroupRoom(std::optional<std::uint64_t> &least, const std::string &mount, std::string group,
                   const char *limitFile, const char *usageFile)
{
    if (!isFolder(mount + group))
        return;
    for (;;) {
        const std::string folder = mount + group;
        if (const std::optional<std::uint64_t> limit = numberIn(folder + '/' + limitFile)) {
            const std::uint64_t used = numberIn(folder + '/' + usageFile).value_or(0);
            takeLeast(least, *limit > used ? *limit - used : 0);
        }
        // Tested after the level is read, so the root counts too: "/a/b" is followed by "/a" and
        // then by the empty group, which is the mount itself.
        if (group.empty() || group == "/")
            return;
        const std::size_t slash = group.rfind('/');
        group.resize(slash == std::string::npos ? 0 : slash);
    }
}

} // namespace

std::optional<std::uint64_t> cgroupMemoryRoom(std::string_view selfCgroup, const std::string &root)
{
    std::optional<std::uint64_t> least;
    std::istringstream lines{std::string(selfCgroup)};
    for (std::string line; std::getline(lines, line);) {
        // hierarchy-ID:controller-list:path
        const std::size_t first = line.find(':');
        // Only the first two colons separate fields; later ones belong to the path.
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string group = line.substr(second + 1);
        // The root group "/" becomes empty here, so that joining it to the mount leaves no doubled
        // slash.
        if (!group.empty() && group.back() == '/')
            group.pop_back();
        if (line.starts_with("0::")) {
            const std::string mount = isFolder(root + "/unified") ? root + "/unified" : root;
            // A system can mount both versions side by side, so lines of both kinds may lower the
            // same minimum.
            takeGroupRoom(least, mount, group, "memory.max", "memory.current");
        } else if (("," + controllers + ",").find(",memory,") != std::string::npos) {
            // The added commas make the match cover a whole controller name: "cpu,memory" matches,
            // a name merely containing "memory" does not.
            takeGroupRoom(least, root + "/memory", group, "memory.limit_in_bytes",
                          "memory.usage_in_bytes");
        }
    }
    return least;
}

std::optional<std::uint64_t> memoryRoom()
{
    std::optional<std::uint64_t> least = kilobytesIn("/proc/meminfo", "MemAvailable");
    // Each limit is set against its own measure of use: address space against VmSize, data against
    // VmData.
    takeLimitRoom(least, RLIMIT_AS, "VmSize");
    takeLimitRoom(least, RLIMIT_DATA, "VmData");
    // The condition asks whether there is a value, so a group with 0 bytes left still lowers the
    // result.
    if (const std::optional<std::uint64_t> group =
            cgroupMemoryRoom(fileText("/proc/self/cgroup"), "/sys/fs/cgroup"))
        takeLeast(least, *group);
    return least;
}
