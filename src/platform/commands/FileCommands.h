#pragma once
// Opening and saving the editor's text file, for the window's file commands. Each is long work
// of its own (busy cursor, progress, no input meanwhile); a failure is thrown as FileOpenFailure
// or FileCreateFailure with its German message, and the editor's text stays as it was.
#include "platform/files/FileIdentity.h"

#include <QString>

#include <functional>
#include <optional>

class RichEditControl;

// The file is read and decoded on another thread (on this one where the system gives none); the
// editor takes the text only once it is complete. identity, where given, gets the file's as it was
// read.
void loadEditorFile(RichEditControl &editor, const QString &path, FileIdentity *identity = nullptr);
// The editor's bytes are built here in one pass and written on another thread (here too where
// the system gives none). The path is the
// worker's own copy: the window's file name may change while the window paints meanwhile.
// Where the file is no longer `expected` at the last moment before it is replaced or written
// (another program changed it during the save), overwriteChanged is asked here, once; false
// ends the save with nothing written. chosenLeftover: the copy an interrupted save left that the
// text was taken from, removed once the text is on disk. Returns the identity of the file as
// saved, or nothing when the user kept the changed file.
std::optional<FileIdentity> saveEditorFile(const RichEditControl &editor, QString path,
                                           const FileIdentity &expected = {},
                                           const std::function<bool()> &overwriteChanged = {},
                                           const FileIdentity &chosenLeftover = {});
