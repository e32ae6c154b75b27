#include "platform/files/TextFileIO.h"

#include "document/Cp1252.h"
#include "document/PathRules.h"
#include "document/TextFileFormat.h"
#include "platform/app/Failures.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <random>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Linux gives up after 40 links as well.
constexpr int kMaxLinkHops = 40;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

[[noreturn]] void throwErrno(int errnum)
{
    throw std::system_error(errnum, std::generic_category());
}

[[noreturn]] void throwLastErrno()
{
    throwErrno(errno);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int get() const { return fd_; }

    // Some file systems (NFS, quotas) report a failed write only here. After EINTR the
    // descriptor is gone on Linux, so it is not closed twice.
    void close()
    {
        if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR)
            throwLastErrno();
    }

private:
    int fd_;
};

FileDescriptor openFile(const std::string &path, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        throwLastErrno();
    return FileDescriptor(fd);
}

// Removes a file unless told it is wanted after all.
class FileRemover {
public:
    explicit FileRemover(std::string path) : path_(std::move(path)) {}
    FileRemover(const FileRemover &) = delete;
    FileRemover &operator=(const FileRemover &) = delete;
    ~FileRemover()
    {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    void keep() { path_.clear(); }

private:
    std::string path_;
};

// Appends the file's bytes to out; false as soon as there are more than limit of them.
bool readAll(int fd, std::string &out, std::size_t limit)
{
    for (;;) {
        const std::size_t used = out.size();
        out.resize(used + kReadChunk);
        const ssize_t count = ::read(fd, out.data() + used, kReadChunk);
        out.resize(used + (count > 0 ? static_cast<std::size_t>(count) : 0));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throwLastErrno();
        if (out.size() > limit)
            return false;
        if (count == 0)
            return true;
    }
}

void writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throwLastErrno();
        if (count == 0)
            throwErrno(ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void syncFile(int fd)
{
    if (::fsync(fd) != 0)
        throwLastErrno();
}

// Like mkstemp, but with O_CLOEXEC and a mode of our choice, so that the umask applies to a new
// file just as it does to any other.
FileDescriptor createUniqueFile(const std::string &folder, std::string_view prefix, mode_t mode,
                                std::string &path)
{
    static constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = folder;
        candidate += prefix;
        for (int i = 0; i < 6; ++i)
            candidate += kLetters[generator() % kLetters.size()];
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            path = std::move(candidate);
            return FileDescriptor(fd);
        }
        if (errno != EEXIST && errno != EINTR)
            throwLastErrno();
    }
    throwErrno(EEXIST);
}

std::string readLink(const std::string &path)
{
    std::string target(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0)
            throwLastErrno();
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

struct SaveTarget {
    std::string path;
    bool exists = false;
    struct stat status {};
};

// Follows symbolic links to the file that actually gets the text, so that the links stay.
SaveTarget resolveLinks(std::string path)
{
    for (int hops = 0;; ++hops) {
        SaveTarget target;
        if (::lstat(path.c_str(), &target.status) == 0)
            target.exists = true;
        else if (errno != ENOENT)
            throwLastErrno();
        if (!target.exists || !S_ISLNK(target.status.st_mode)) {
            target.path = std::move(path);
            return target;
        }
        if (hops == kMaxLinkHops)
            throwErrno(ELOOP);
        const std::string link = readLink(path);
        path = link.starts_with('/') ? link : pathrules::directoryPart(path) + link;
    }
}

void keepOwnerAndMode(int fd, const struct stat &old)
{
    // Only root may give a file away; then at least the group is kept where we belong to it.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
        if (errno != EPERM)
            throwLastErrno();
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
            throwLastErrno();
    }
    // After fchown, which clears the set-user-ID bit.
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        throwLastErrno();
}

// The rename is already done; a folder that cannot be synced does not undo the save.
void syncFolder(const std::string &folder)
{
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void replaceByRename(const SaveTarget &target, std::string_view bytes)
{
    const std::string folder = pathrules::directoryPart(target.path);
    std::string temporaryPath;
    FileDescriptor file =
        createUniqueFile(folder, ".quillora-save-", target.exists ? 0600 : 0666, temporaryPath);
    FileRemover remover(temporaryPath);
    if (target.exists)
        keepOwnerAndMode(file.get(), target.status);
    writeAll(file.get(), bytes);
    syncFile(file.get());
    file.close();
    if (::rename(temporaryPath.c_str(), target.path.c_str()) != 0)
        throwLastErrno();
    remover.keep();
    syncFolder(folder);
}

void overwrite(const std::string &path, std::string_view bytes)
{
    FileDescriptor file = openFile(path, O_WRONLY);
    if (::ftruncate(file.get(), 0) != 0)
        throwLastErrno();
    writeAll(file.get(), bytes);
    syncFile(file.get());
    file.close();
}

// A rename would split the file off its other hard links, so the text goes into the file
// itself, with a backup beside it until the new text is safely on disk.
void writeInPlace(const SaveTarget &target, std::string_view bytes)
{
    std::string old;
    readAll(openFile(target.path, O_RDONLY).get(), old, kNoLimit);

    std::string backupPath;
    FileDescriptor backup = createUniqueFile(pathrules::directoryPart(target.path),
                                             ".quillora-backup-", 0600, backupPath);
    FileRemover remover(backupPath);
    writeAll(backup.get(), old);
    syncFile(backup.get());
    backup.close();

    try {
        overwrite(target.path, bytes);
    } catch (const std::system_error &) {
        try {
            overwrite(target.path, old);
        } catch (const std::system_error &) {
            remover.keep(); // now the only intact copy of the old text
        }
        throw;
    }
}

void saveSafely(const std::string &path, std::string_view bytes)
{
    const SaveTarget target = resolveLinks(path);
    if (target.exists) {
        if (S_ISDIR(target.status.st_mode))
            throwErrno(EISDIR);
        // Replacing a FIFO or device by a file would break whatever uses it.
        if (!S_ISREG(target.status.st_mode))
            throwErrno(EINVAL);
        // Whether the file may be written is the system's decision (EACCES, EROFS, ETXTBSY).
        openFile(target.path, O_WRONLY).close();
    }
    if (target.exists && target.status.st_nlink > 1)
        writeInPlace(target, bytes);
    else
        replaceByRename(target, bytes);
}

std::string localPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

std::string openFailureMessage(const QString &path, const QString &reason)
{
    return (QStringLiteral("Datei %1 kann nicht geöffnet werden. %2")
                .arg(absoluteFilePath(path), reason))
        .toStdString();
}

std::string createFailureMessage(const QString &path, int errnum)
{
    return (QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                .arg(absoluteFilePath(path), systemErrorText(errnum)))
        .toStdString();
}

enum class Refusal { None, NotRegular, TooLarge, Nul };

// What the editor needs per byte of a file at most while it takes the text in: the characters
// it is read into, the document's own copy and its blocks.
constexpr std::uint64_t kMemoryPerFileByte = 8;

// The memory the system can give without swapping, in bytes; 0 when it does not say.
std::uint64_t availableMemory()
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (!meminfo.open(QIODevice::ReadOnly))
        return 0;
    for (QByteArray line = meminfo.readLine(); !line.isEmpty(); line = meminfo.readLine())
        if (line.startsWith("MemAvailable:"))
            return line.mid(13).trimmed().split(' ').value(0).toULongLong() * 1024;
    return 0;
}

// Reads the file into the editor's characters, straight into the one string the editor takes.
// Only a regular file is read: a device or a FIFO could deliver without end or block for ever.
// Files that report no size (those in /proc) are read to their end, through a non-blocking
// descriptor, so that one which would wait for data fails instead.
Refusal readEditorCharacters(const std::string &path, std::size_t maxLength, QString &text,
                             FileReadProgress *progress)
{
    const FileDescriptor file = openFile(path, O_RDONLY | O_NONBLOCK);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throwLastErrno();
    if (S_ISDIR(status.st_mode))
        throwErrno(EISDIR);
    if (!S_ISREG(status.st_mode))
        return Refusal::NotRegular;
    // Line breaks only ever grow the text, so a file this big is refused unread.
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > maxLength)
        return Refusal::TooLarge;
    const std::uint64_t available = availableMemory();
    if (available != 0 && size * kMemoryPerFileByte > available)
        throwErrno(ENOMEM);

    if (progress)
        progress->fileSize = size;
    // A file never has fewer bytes than the editor has characters for it.
    text.reserve(static_cast<qsizetype>(size));
    textformat::EditorTextDecoder decoder;
    std::string chunk(kReadChunk, '\0');
    for (;;) {
        const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throwLastErrno();
        if (count == 0)
            return Refusal::None;
        const qsizetype used = text.size();
        if (text.capacity() < used + count)
            text.reserve(std::max<qsizetype>(2 * text.capacity(), used + count));
        text.resize(used + count);
        const std::size_t written =
            decoder.decode(std::string_view(chunk.data(), static_cast<std::size_t>(count)),
                           reinterpret_cast<char16_t *>(text.data()) + used);
        text.resize(used + static_cast<qsizetype>(written));
        if (progress)
            progress->bytesRead += static_cast<std::uint64_t>(count);
        if (decoder.sawNul())
            return Refusal::Nul;
        if (decoder.textLength() > maxLength)
            return Refusal::TooLarge;
    }
}

// The GNU and the POSIX strerror_r differ in their result.
[[maybe_unused]] const char *errorText(int result, const char *buffer)
{
    return result == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char *errorText(const char *result, const char *)
{
    return result;
}

} // namespace

QString readEditorText(const QString &path, std::size_t maxLength, FileReadProgress *progress)
{
    QString text;
    Refusal refusal = Refusal::None;
    try {
        refusal = readEditorCharacters(localPath(path), maxLength, text, progress);
    } catch (const std::system_error &failure) {
        throw FileOpenFailure(openFailureMessage(path, systemErrorText(failure.code().value())));
    } catch (const std::bad_alloc &) {
        throw FileOpenFailure(openFailureMessage(path, systemErrorText(ENOMEM)));
    }
    switch (refusal) {
    case Refusal::None:
        return text;
    case Refusal::NotRegular:
        throw FileOpenFailure(
            openFailureMessage(path, QStringLiteral("Die Datei ist keine gewöhnliche Datei")));
    case Refusal::TooLarge:
        throw FileOpenFailure(openFailureMessage(path, QStringLiteral("Die Datei ist zu groß")));
    case Refusal::Nul:
        break;
    }
    throw FileOpenFailure(openFailureMessage(
        path, QStringLiteral("Die Datei enthält Nullzeichen und ist keine Textdatei")));
}

std::string readTextFile(const QString &path, std::size_t maxLength)
{
    const QString text = readEditorText(path, maxLength);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (line.data() != text.data())
            bytes += "\r\n";
        bytes += cp1252::encode(
            std::u16string_view(reinterpret_cast<const char16_t *>(line.data()), line.size()));
    }
    return bytes;
}

void writeTextFile(const QString &path, std::string_view text)
{
    try {
        saveSafely(localPath(path), textformat::toFileBytes(text));
    } catch (const std::system_error &failure) {
        throw FileCreateFailure(createFailureMessage(path, failure.code().value()));
    }
}

QString absoluteFilePath(const QString &path)
{
    const QString full = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    QStringList parts;
    for (const QString &part : full.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (part != u".") {
            parts.append(part);
        }
    }
    return u'/' + parts.join(u'/');
}

QString systemErrorText(int errnum)
{
    char buffer[256] = {};
    const char *text = errorText(::strerror_r(errnum, buffer, sizeof buffer), buffer);
    QString description = QString::fromLocal8Bit(text ? text : "");
    qsizetype end = description.size();
    while (end > 0) {
        const QChar last = description.at(end - 1);
        if (!last.isSpace() && last.category() != QChar::Other_Control && last != u'.')
            break;
        --end;
    }
    description.truncate(end);
    return description;
}
