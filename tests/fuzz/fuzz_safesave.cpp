// Saving over every kind of target a folder can hold: a missing file, a file, links to it (one,
// two, one that points nowhere), a file with a second hard link (also beside the backup a killed
// save left), a folder and a FIFO, with any old and new bytes, modes, an extended attribute and
// either way of naming the temporary file. A save that succeeds leaves the new bytes where the
// name leads, every link, the mode and the attribute as they were, and no file of its own behind
// (the killed save's backup gone too where the text was the one taken from it); a save that
// fails changes nothing.
#include "FuzzCheck.h"
#include "platform/files/SafeFileSave.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// HardLinkedAfterCrash: a hard-linked file beside the backup that a killed in-place save left.
enum class Kind {
    Missing,
    File,
    Link,
    LinkToLink,
    LinkToNothing,
    HardLinked,
    HardLinkedAfterCrash,
    Folder,
    Fifo,
    End
};

// The name of the backup a killed save of the file at path left beside it: tied to the file by
// its device, inode and birth time (where kept), in hexadecimal.
std::string leftBackupName(const std::string &path)
{
    struct stat status = {};
    FUZZ_REQUIRE(::stat(path.c_str(), &status) == 0);
    const auto hex = [](unsigned long long value) {
        std::ostringstream text;
        text << std::hex << value;
        return text.str();
    };
    std::string tie = hex(status.st_dev) + '-' + hex(status.st_ino);
    struct statx birth = {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &birth) == 0 &&
        (birth.stx_mask & STATX_BTIME))
        tie += '-' + hex(static_cast<unsigned long long>(birth.stx_btime.tv_sec)) + '.' +
               hex(birth.stx_btime.tv_nsec);
    return ".brief.txt." + tie + ".quillora-backup";
}

std::string folder;

std::string at(const std::string &name)
{
    return folder + "/" + name;
}

void writeFile(const std::string &path, const std::string &bytes, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, mode);
    FUZZ_REQUIRE(fd >= 0);
    FUZZ_REQUIRE(::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()));
    ::close(fd);
    FUZZ_REQUIRE(::chmod(path.c_str(), mode) == 0);
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::set<std::string> names()
{
    std::set<std::string> found;
    DIR *dir = ::opendir(folder.c_str());
    FUZZ_REQUIRE(dir != nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            found.insert(name);
    }
    ::closedir(dir);
    return found;
}

std::string linkTarget(const std::string &path)
{
    char target[4096];
    const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    return length < 0 ? std::string() : std::string(target, std::size_t(length));
}

std::string attribute(const std::string &path)
{
    char value[256];
    const ssize_t length = ::getxattr(path.c_str(), "user.quillora", value, sizeof value);
    return length < 0 ? std::string() : std::string(value, std::size_t(length));
}

void removeAll()
{
    for (const std::string &name : names()) {
        const std::string path = at(name);
        if (::unlink(path.c_str()) != 0)
            ::rmdir(path.c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A memory file system where there is one: every save syncs.
    const char *base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/quillora-fuzz-XXXXXX";
    FUZZ_REQUIRE(::mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
    std::atexit([] {
        removeAll();
        ::rmdir(folder.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const auto kind = Kind(input.ConsumeIntegralInRange<int>(0, int(Kind::End) - 1));
    const mode_t modes[] = {0600, 0644, 0640, 0664, 0444, 0755};
    const mode_t mode = modes[input.ConsumeIntegralInRange<std::size_t>(0, std::size(modes) - 1)];
    const bool withAttribute = input.ConsumeBool();
    const bool absoluteLinks = input.ConsumeBool();
    const auto naming =
        input.ConsumeBool() ? TemporaryNaming::Named : TemporaryNaming::UnnamedWherePossible;
    // The text saved is the one taken from the killed save's backup.
    const bool fromBackup = input.ConsumeBool();
    const std::string oldBytes = input.ConsumeRandomLengthString(256);
    const std::string attributeValue = input.ConsumeRandomLengthString(32) + "!";
    const std::string newBytes = input.ConsumeRemainingBytesAsString();

    removeAll();
    const std::string neighbour = "Nachbar\r\n";
    writeFile(at("nachbar.txt"), neighbour, 0644);
    const std::string realName = "echt.txt";
    const auto linkTo = [&](const std::string &name) { return absoluteLinks ? at(name) : name; };
    bool hasAttribute = false;
    std::string leftBackup;
    const auto makeReal = [&] {
        writeFile(at(realName), oldBytes, mode);
        hasAttribute =
            withAttribute && ::setxattr(at(realName).c_str(), "user.quillora",
                                        attributeValue.data(), attributeValue.size(), 0) == 0;
    };
    switch (kind) {
    case Kind::Missing:
    case Kind::End:
        break;
    case Kind::File:
        writeFile(at("brief.txt"), oldBytes, mode);
        hasAttribute =
            withAttribute && ::setxattr(at("brief.txt").c_str(), "user.quillora",
                                        attributeValue.data(), attributeValue.size(), 0) == 0;
        break;
    case Kind::Link:
        makeReal();
        FUZZ_REQUIRE(::symlink(linkTo(realName).c_str(), at("brief.txt").c_str()) == 0);
        break;
    case Kind::LinkToLink:
        makeReal();
        FUZZ_REQUIRE(::symlink(linkTo(realName).c_str(), at("mitte.txt").c_str()) == 0);
        FUZZ_REQUIRE(::symlink(linkTo("mitte.txt").c_str(), at("brief.txt").c_str()) == 0);
        break;
    case Kind::LinkToNothing:
        FUZZ_REQUIRE(::symlink(linkTo(realName).c_str(), at("brief.txt").c_str()) == 0);
        break;
    case Kind::HardLinked:
    case Kind::HardLinkedAfterCrash:
        makeReal();
        FUZZ_REQUIRE(::link(at(realName).c_str(), at("brief.txt").c_str()) == 0);
        if (kind == Kind::HardLinkedAfterCrash) {
            leftBackup = leftBackupName(at("brief.txt"));
            writeFile(at(leftBackup), "vor dem Absturz", 0600);
        }
        break;
    case Kind::Folder:
        FUZZ_REQUIRE(::mkdir(at("brief.txt").c_str(), 0755) == 0);
        break;
    case Kind::Fifo:
        FUZZ_REQUIRE(::mkfifo(at("brief.txt").c_str(), 0644) == 0);
        break;
    }
    std::set<std::string> before = names();
    const std::string linkBefore = linkTarget(at("brief.txt"));
    const std::string middleBefore = linkTarget(at("mitte.txt"));
    // The file whose bytes change, as the links lead there.
    const std::string reached =
        kind == Kind::File || kind == Kind::Missing ? at("brief.txt") : at(realName);
    struct stat reachedBefore = {};
    const bool existed = ::stat(reached.c_str(), &reachedBefore) == 0;

    SaveChecks checks;
    if (fromBackup && !leftBackup.empty()) {
        struct stat copy = {};
        FUZZ_REQUIRE(::stat(at(leftBackup).c_str(), &copy) == 0);
        checks.chosenLeftover = FileIdentity::of(copy);
    }
    int failure = 0;
    try {
        saveFileSafely(at("brief.txt"), newBytes, naming, checks);
    } catch (const std::system_error &error) {
        failure = error.code().value();
    }

    FUZZ_REQUIRE(readFile(at("nachbar.txt")) == neighbour);
    if (kind == Kind::Folder || kind == Kind::Fifo) {
        // Nothing is put in the place of a folder or a FIFO.
        FUZZ_REQUIRE(failure == (kind == Kind::Folder ? EISDIR : EINVAL));
        FUZZ_REQUIRE(names() == before);
        struct stat now = {};
        FUZZ_REQUIRE(::lstat(at("brief.txt").c_str(), &now) == 0);
        FUZZ_REQUIRE(kind == Kind::Folder ? S_ISDIR(now.st_mode) : S_ISFIFO(now.st_mode));
        return 0;
    }
    if (existed && ((mode & 0222) == 0 || (::geteuid() != 0 && (mode & S_IWUSR) == 0))) {
        // A file the user may not write stays as it is, and one whose mode lets nobody write
        // it also when root saves.
        FUZZ_REQUIRE(failure == EACCES);
        FUZZ_REQUIRE(names() == before);
        FUZZ_REQUIRE(readFile(reached) == oldBytes);
        if (kind == Kind::HardLinkedAfterCrash)
            FUZZ_REQUIRE(readFile(at(leftBackup)) == "vor dem Absturz");
        return 0;
    }
    FUZZ_REQUIRE(failure == 0);
    // A good save of the text taken from what the killed one left removes it; another leaves it.
    if (!leftBackup.empty() && fromBackup)
        before.erase(leftBackup);
    else if (!leftBackup.empty())
        FUZZ_REQUIRE(readFile(at(leftBackup)) == "vor dem Absturz");
    FUZZ_REQUIRE(readFile(at("brief.txt")) == newBytes);
    FUZZ_REQUIRE(readFile(reached) == newBytes);
    // The same names: no temporary file or backup is left, and the links stay links.
    std::set<std::string> expected = before;
    expected.insert(kind == Kind::LinkToNothing ? realName : std::string("brief.txt"));
    FUZZ_REQUIRE(names() == expected);
    FUZZ_REQUIRE(linkTarget(at("brief.txt")) == linkBefore);
    FUZZ_REQUIRE(linkTarget(at("mitte.txt")) == middleBefore);
    struct stat after = {};
    FUZZ_REQUIRE(::stat(reached.c_str(), &after) == 0);
    FUZZ_REQUIRE(S_ISREG(after.st_mode));
    if (existed) {
        FUZZ_REQUIRE((after.st_mode & 07777) == (reachedBefore.st_mode & 07777));
        FUZZ_REQUIRE(after.st_uid == reachedBefore.st_uid && after.st_gid == reachedBefore.st_gid);
        if (hasAttribute)
            FUZZ_REQUIRE(attribute(reached) == attributeValue);
    }
    if (kind == Kind::HardLinked || kind == Kind::HardLinkedAfterCrash) {
        // Both names still share the one file, which has the new bytes.
        struct stat other = {};
        FUZZ_REQUIRE(::stat(at("brief.txt").c_str(), &other) == 0);
        FUZZ_REQUIRE(other.st_ino == after.st_ino && after.st_nlink == 2);
    }
    return 0;
}
