#pragma once
// The open and save dialogs. Each object keeps its settings for the whole run, as the main
// window's dialog components do; every showing is a fresh Qt widget dialog built from them.
#include <QString>

class QFileDialog;
class QWidget;

class FileDialog {
public:
    virtual ~FileDialog() = default;

    // Pairs of description and pattern, all separated by "|"; a pattern may list several
    // patterns separated by ";". Example: "Textdatei (*.txt)|*.txt|HTML-Datei (*.html)|*.html".
    QString Filter;
    // 1-based; after a confirmed dialog the file type selected when the user confirmed.
    int FilterIndex = 1;
    // Given with or without a leading dot. The open dialog appends it to a typed name without
    // extension that does not exist. The save dialog appends the selected file type's extension
    // (a plain "*.ext" pattern) to every typed name without extension, this one only where the
    // type has no such pattern. Empty: nothing is appended then.
    QString DefaultExt;
    // The name offered at the start; after a confirmed dialog the chosen full path: the name
    // typed, made absolute. A dialog offering a name without a folder starts in the folder of
    // the last confirmed dialog of the run (open or save), at first in the current folder.
    QString FileName;

    // Shows the dialog modally; true when the user confirmed.
    bool Execute(QWidget *parent);

protected:
    explicit FileDialog(bool saving) : saving_(saving) {}
    virtual void configure(QFileDialog &dialog) const;

private:
    bool saving_;
};

// Also accepts the name of a file that does not exist; loading it reports the failure.
class OpenFileDialog : public FileDialog {
public:
    OpenFileDialog() : FileDialog(false) {}
};

class SaveFileDialog : public FileDialog {
public:
    SaveFileDialog() : FileDialog(true) {}

    // Asks before a chosen name that exists is taken.
    bool OverwritePrompt = true;

protected:
    void configure(QFileDialog &dialog) const override;
};

// Asks the save dialog's own question whether the existing file at path may be replaced.
bool confirmOverwrite(QWidget *parent, const QString &path);
