#include "platform/files/TextFileIO.h"

#include "document/PathRules.h"
#include "document/TextFileFormat.h"
#include "platform/app/Failures.h"
#include "platform/files/LocalFileNames.h"
#include "platform/files/SafeFileSave.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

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

std::string localPath(const QString &path)
{
    return localFilePath(path);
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

// Appends the file's bytes; false when there are more than maxLength of them.
bool readFileBytes(const std::string &path, std::size_t maxLength, std::string &bytes)
{
    // Non-blocking, so that a FIFO without a writer reads as empty instead of hanging the editor.
    const FileDescriptor file = openFile(path, O_RDONLY | O_NONBLOCK);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throwLastErrno();
    // Line breaks only ever grow the text, so a file this big is refused unread.
    if (S_ISREG(status.st_mode)) {
        if (static_cast<std::uintmax_t>(status.st_size) > maxLength)
            return false;
        bytes.reserve(static_cast<std::size_t>(status.st_size) + 1);
    }
    return readAll(file.get(), bytes, maxLength);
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

std::string readTextFile(const QString &path, std::size_t maxLength)
{
    std::string bytes;
    try {
        if (!readFileBytes(localPath(path), maxLength, bytes))
            throw FileOpenFailure(
                openFailureMessage(path, QStringLiteral("Die Datei ist zu groß")));
    } catch (const std::system_error &failure) {
        throw FileOpenFailure(openFailureMessage(path, systemErrorText(failure.code().value())));
    }
    if (textformat::containsNul(bytes))
        throw FileOpenFailure(openFailureMessage(
            path, QStringLiteral("Die Datei enthält Nullzeichen und ist keine Textdatei")));
    std::string text = textformat::fromFileBytes(bytes);
    if (text.size() > maxLength)
        throw FileOpenFailure(openFailureMessage(path, QStringLiteral("Die Datei ist zu groß")));
    return text;
}

void writeTextFile(const QString &path, std::string_view text)
{
    try {
        saveFileSafely(localPath(path), textformat::toFileBytes(text));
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
