#pragma once
// Icons and type descriptions for the file dialogs' lists, judged by a file's name and by what the
// folder listing already knows of it. Qt's own provider reads a file's first bytes to tell its
// type, which blocks for ever on a file whose read blocks (a FIFO, a device, /proc/kmsg) and
// hangs the window; this one never opens a file.
#include <QAbstractFileIconProvider>
#include <QMimeDatabase>

class NameOnlyIconProvider : public QAbstractFileIconProvider {
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo &info) const override;
    QString type(const QFileInfo &info) const override;

private:
    QMimeDatabase mimeTypes_;
};
