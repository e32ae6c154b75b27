#pragma once
// Opening and saving the editor's text file, for the window's file commands. Each is long work
// of its own (busy cursor, progress, no input meanwhile); a failure is thrown as FileOpenFailure
// or FileCreateFailure with its German message, and the editor's text stays as it was.
#include <QString>

class RichEditControl;

// The file is read and decoded on another thread; the editor takes the text only once it is
// complete.
void loadEditorFile(RichEditControl &editor, const QString &path);
// The editor's bytes are built here in one pass and written on another thread. The path is the
// worker's own copy: the window's file name may change while the window paints meanwhile.
void saveEditorFile(const RichEditControl &editor, QString path);
