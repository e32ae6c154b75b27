#include "platform/files/TextFileIO.h"

#include "document/PathRules.h"
#include "document/TextFileFormat.h"
#include "platform/app/Failures.h"
#include "platform/files/BackupCopy.h"
#include "platform/files/FileDescriptor.h"
#include "platform/files/LocalFileNames.h"
#include "platform/files/MemoryLimits.h"
#include "platform/files/SafeFileSave.h"

#include <QDir>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kReadChunk = std::size_t(64) * 1024;

// Call it directly after the failed call: any library call in between may overwrite errno.
[[noreturn]] void throwLastErrno()
{
    throwErrno(errno);
}

FileDescriptor openFile(const std::string &path, int flags, mode_t mode = 0)
{
    return openAt(AT_FDCWD, path, flags, mode);
}

std::string openFailureMessage(const QString &path, const QString &reason)
{
    // Both values go into one arg() call, so a "%2" within the file name stays as it is; chained
    // calls would replace it.
    return (QStringLiteral("Datei %1 kann nicht geöffnet werden. %2")
                .arg(absoluteFilePath(path), reason))
        .toStdString();
}

std::string createFailureMessage(const QString &path, const QString &reason)
{
    return (QStringLiteral("Datei \"%1\" kann nicht erstellt werden. %2")
                .arg(absoluteFilePath(path), reason))
        .toStdString();
}

// Reasons that have no errno of their own. System errors leave the reader as std::system_error
// instead.
enum class Refusal { None, NotRegular, TooLarge, Nul };

// What the editor needs per byte of a file at most while it takes the text in: the characters
// it is read into, the document's own copy and its blocks.
constexpr std::uint64_t kMemoryPerFileByte = 8;

// Reads the file into the editor's characters, straight into the one string the editor takes.
// Only a regular file is read: a device or a FIFO could deliver without end or block for ever.
// Files that report no size (those in /proc) are read to their end, through a non-blocking
// descriptor, so that one which would wait for data fails instead. What the name is gets looked
// at before it is opened: a socket cannot be opened at all, and opening a device may do
// something (a serial line, a tape); the descriptor's own status then decides, should the name
// have changed meanwhile.
Refusal readEditorCharacters(const std::string &path, std::size_t maxLength, QString &text,
                             FileReadProgress *progress, FileIdentity *identity)
{
    if (struct stat named = {};
        ::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) && !S_ISDIR(named.st_mode))
        return Refusal::NotRegular;
    const FileDescriptor file = openFile(path, O_RDONLY | O_NONBLOCK);
    struct stat status = {};
    if (::fstat(file.get(), &status) != 0)
        throwLastErrno();
    if (identity)
        *identity = FileIdentity::of(status);
    if (S_ISDIR(status.st_mode))
        throwErrno(EISDIR);
    if (!S_ISREG(status.st_mode))
        return Refusal::NotRegular;
    // Line breaks only ever grow the text, so a file this big is refused unread.
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > maxLength)
        return Refusal::TooLarge;
    if (const std::optional<std::uint64_t> room = memoryRoom();
        room && size * kMemoryPerFileByte > *room)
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
    // Chosen when strerror_r returns an int (POSIX): the text is in the buffer, and only after a
    // zero result.
    return result == 0 ? buffer : nullptr;
}

// Chosen when it returns a pointer (GNU), which need not point into the buffer.
[[maybe_unused]] const char *errorText(const char *result, const char *)
{
    return result;
}

} // namespace

QString readEditorText(const QString &path, std::size_t maxLength, FileReadProgress *progress,
                       FileIdentity *identity)
{
    QString text;
    Refusal refusal = Refusal::None;
    try {
        refusal = readEditorCharacters(localFilePath(path), maxLength, text, progress, identity);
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
    // Leaves the switch for the throw at the end, so no path runs out of the function without a
    // result.
    case Refusal::Nul:
        break;
    }
    throw FileOpenFailure(openFailureMessage(
        path, QStringLiteral("Die Datei enthält Nullzeichen und ist keine Textdatei")));
}

namespace {

// Runs save with the local file name and makes an identity of its result. Exceptions other than
// the two caught here pass through unchanged.
template <typename Save> FileIdentity savedAs(const QString &path, Save save)
{
    try {
        return FileIdentity::of(save(localFilePath(path)));
    } catch (const NotRegularFileError &) {
        throw FileCreateFailure(createFailureMessage(
            path, QStringLiteral("Der Name bezeichnet keine gewöhnliche Datei")));
    } catch (const std::system_error &failure) {
        throw FileCreateFailure(
            createFailureMessage(path, systemErrorText(failure.code().value())));
    }
}

} // namespace

FileIdentity writeTextFile(const QString &path, SaveBytes &bytes, const SaveChecks *checks)
{
    return savedAs(path, [&](const std::string &name) {
        return saveFileSafely(name, bytes, TemporaryNaming::UnnamedWherePossible,
                              checks ? *checks : SaveChecks());
    });
}

FileIdentity writeTextFile(const QString &path, std::string_view text)
{
    return savedAs(path, [&](const std::string &name) {
        return saveFileSafely(name, textformat::toFileBytes(text));
    });
}

bool fileChangedOnDisk(const QString &path, const FileIdentity &recorded)
{
    return changedOnDisk(recorded, localFilePath(path));
}

FileIdentity fileIdentityNow(const QString &path)
{
    return FileIdentity::current(localFilePath(path));
}

QString interruptedSaveBackupOf(const QString &path, FileIdentity *identity)
{
    const std::optional<InterruptedSaveCopy> copy = interruptedSaveCopy(localFilePath(path));
    if (!copy)
        return QString();
    if (identity)
        *identity = copy->identity;
    return absoluteFilePath(fileNameFromBytes(QByteArrayView(copy->path)));
}

// In the folder /home/u, "../a/./b.txt" becomes /home/a/b.txt. A ".." at the root is dropped,
// doubled slashes collapse, and the disk is not consulted, so the file need not exist.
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
    // Tests all three kinds at each step, so mixed endings such as a period followed by a line
    // feed go completely.
    while (end > 0) {
        const QChar last = description.at(end - 1);
        if (!last.isSpace() && last.category() != QChar::Other_Control && last != u'.')
            break;
        --end;
    }
    description.truncate(end);
    return description;
}

std::string openFailureMessage(const QString &path, int errnum)
{
    return openFailureMessage(path, systemErrorText(errnum));
}
