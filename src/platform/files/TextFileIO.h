#pragma once
// Reading and saving the editor's text files. Failures are thrown as FileOpenFailure and
// FileCreateFailure with the German message that names the file and the system's error.
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

// Reads the whole file and returns the editor's text: Windows-1252 bytes with CR LF breaks.
// A file holding NUL, or whose text would be longer than maxLength, is refused.
std::string readTextFile(const QString &path, std::size_t maxLength);

// Saves the text without ever destroying what was on disk: a complete new file replaces the
// old one in one step, or, where that would lose the file's links, owner or attributes, the
// file is written in place beside a backup of its old text (see SafeFileSave.h). On a failure
// the old text stays as it was and the failure is thrown. Names need not be UTF-8
// (LocalFileNames.h).
void writeTextFile(const QString &path, std::string_view text);

// The path made absolute against the current folder, "." and ".." resolved by name only.
QString absoluteFilePath(const QString &path);

// The system's description of errnum in the user's language, without trailing blanks,
// control characters and periods.
QString systemErrorText(int errnum);
