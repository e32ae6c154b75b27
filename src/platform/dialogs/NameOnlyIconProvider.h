#pragma once
// Icons and type descriptions for the file dialogs' lists, judged by a file's name and by what the
// folder listing already knows of it. Qt's own provider reads a file's first bytes to tell its
// type, which blocks for ever on a file whose read blocks (a FIFO, a device, /proc/kmsg) and
// hangs the window; this one never opens a file. Each icon is made once per run: the style makes
// a new one, decoded from its pictures again, at every call, that is for every listed file at
// every showing of a dialog.
#include <QAbstractFileIconProvider>
#include <QIcon>
#include <QMimeDatabase>

#include <array>

class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

private:
    // The style's icons by kind: those of IconType, then the one for a symbolic link.
    QIcon cached(int kind) const;

    QMimeDatabase mimeTypes_;
    mutable std::array<QIcon, 8> icons_;
};
