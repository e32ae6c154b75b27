/*
 * Sorts a file dialog's entries into roots, directories, links and files by asking QFileInfo, and
 * gives each an icon from the application's current style. The description starts with the same
 * tests in the same order, so icon and text agree on roots and folders; files are then described
 * by the MIME database.
 */
#include "platform/dialogs/NameOnlyIconProvider.h"

#include <QApplication>
#include <QFileInfo>
#include <QStyle>

namespace {

bool isRoot(const QFileInfo &info)
{
    return info.isRoot() || info.absoluteFilePath() == QLatin1String("/");
}

QString translated(const char *text)
{
    return QCoreApplication::translate("QAbstractFileIconProvider", text);
}

} // namespace

QIcon NameOnlyIconProvider::icon(IconType type) const
{
    QStyle *style = QApplication::style();
    switch (type) {
    case Computer:
        return style->standardIcon(QStyle::SP_ComputerIcon);
    case Desktop:
        return style->standardIcon(QStyle::SP_DesktopIcon);
    case Trashcan:
        return style->standardIcon(QStyle::SP_TrashIcon);
    case Network:
        return style->standardIcon(QStyle::SP_DriveNetIcon);
    case Drive:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case Folder:
        return style->standardIcon(QStyle::SP_DirIcon);
    case File:
        break;
    }
    return style->standardIcon(QStyle::SP_FileIcon);
}

QIcon NameOnlyIconProvider::icon(const QFileInfo &info) const
{
    // A root is a directory too, so it is tested before isDir().
    if (isRoot(info))
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    // isDir() follows links: a link to a directory already has the folder icon.
    if (info.isSymLink())
        return QApplication::style()->standardIcon(QStyle::SP_FileLinkIcon);
    return icon(File);
}

QString NameOnlyIconProvider::type(const QFileInfo &info) const
{
    if (isRoot(info))
        return translated("Drive");
    if (info.isDir())
        return translated("Folder");
    // A FIFO or a device ends here; a broken link goes on and is described by its name.
    if (!info.isFile() && !info.isSymLink())
        return translated("Unknown");
    // By the name's extension only: no look into the file.
    const QMimeType mime =
        mimeTypes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}
