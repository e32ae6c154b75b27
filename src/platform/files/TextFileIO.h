#pragma once
// Reading and saving the editor's text files. Failures are thrown as FileOpenFailure and
// FileCreateFailure with the German message that names the file and the system's error.
#include "platform/files/FileIdentity.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class SaveBytes;
struct SaveChecks;

// Reads a text file into the characters the editor holds: Windows-1252 decoded, every line
// break one LF. Refused before anything is read: what is not a regular file (a device, a FIFO,
// a socket), a file bigger than maxLength or than the memory can take in (MemoryLimits.h).
// Reading stops at the first NUL byte and as soon as the text, line breaks counted as CR LF,
// passes maxLength. Running out of memory on the way is the open failure as well. identity,
// where given, gets the file's as it was read.
QString readEditorText(const QString &path, std::size_t maxLength,
                       struct FileReadProgress *progress = nullptr,
                       FileIdentity *identity = nullptr);

// How far a read has come, for another thread to show.
struct FileReadProgress {
    std::atomic<std::uint64_t> bytesRead{0};
    std::atomic<std::uint64_t> fileSize{0};
    double fraction() const
    {
        const std::uint64_t size = fileSize;
        return size == 0 ? 0.0 : std::min(1.0, double(bytesRead) / double(size));
    }
};

// Saves the text without ever destroying what was on disk: a complete new file replaces the
// old one in one step, or, where that would lose the file's links, owner or attributes, the
// file is written in place beside a backup of its old text (see SafeFileSave.h). On a failure
// the old text stays as it was and the failure is thrown. Names need not be UTF-8
// (LocalFileNames.h). Returns the identity of the file as saved. checks, where given, are those
// of SafeFileSave.h: a save the user declined there throws SaveDeclined.
FileIdentity writeTextFile(const QString &path, SaveBytes &bytes,
                           const SaveChecks *checks = nullptr);
// The same for text at hand, written in the same pieces.
FileIdentity writeTextFile(const QString &path, std::string_view text);

// Whether the file at path is no longer the one read or saved as recorded (FileIdentity.h):
// another program renamed a file over it or rewrote it. Then a save asks first.
bool fileChangedOnDisk(const QString &path, const FileIdentity &recorded);

// The identity of the file at path now, symbolic links followed; unknown when there is none.
FileIdentity fileIdentityNow(const QString &path);

// The copy of the text from before a save of the file path that did not finish (the program
// was killed while writing the file in place); empty when there is none. Asked about on opening
// the file. identity, where given, gets the copy's own, for the save that may remove it.
QString interruptedSaveBackupOf(const QString &path, FileIdentity *identity = nullptr);

// The open failure's message for path with the system's description of errnum.
std::string openFailureMessage(const QString &path, int errnum);

// The path made absolute against the current folder, "." and ".." resolved by name only.
QString absoluteFilePath(const QString &path);

// The system's description of errnum in the user's language, without trailing blanks,
// control characters and periods.
QString systemErrorText(int errnum);
