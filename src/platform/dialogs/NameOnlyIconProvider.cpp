/*
 * Tells icon and type from the file's flags and name. The icon overloads and type test for a root
 * first, since a root is a directory too, and icons pass through cached, which asks the style only
 * while its entry is null.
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

QIcon NameOnlyIconProvider::cached(int kind) const
{
    QIcon &icon = icons_.at(std::size_t(kind));
    if (!icon.isNull())
        return icon;
    static constexpr std::array<QStyle::StandardPixmap, 8> kPictures = {
        QStyle::SP_ComputerIcon, QStyle::SP_DesktopIcon, QStyle::SP_TrashIcon,
        QStyle::SP_DriveNetIcon, QStyle::SP_DriveHDIcon, QStyle::SP_DirIcon,
        QStyle::SP_FileIcon,     QStyle::SP_FileLinkIcon};
    icon = QApplication::style()->standardIcon(kPictures.at(std::size_t(kind)));
    return icon;
}

QIcon NameOnlyIconProvider::icon(IconType type) const
{
    // The enumerators index kPictures and icons_ directly, so Folder, being 5, must meet
    // SP_DirIcon at place 5.
    static_assert(Computer == 0 && Desktop == 1 && Trashcan == 2 && Network == 3 && Drive == 4 &&
                  Folder == 5 && File == 6);
    return cached(int(type));
}

QIcon NameOnlyIconProvider::icon(const QFileInfo &info) const
{
    constexpr int kLink = 7;
    if (isRoot(info))
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    // isDir follows links, so a link to a folder has already got the folder icon above.
    if (info.isSymLink())
        return cached(kLink);
    return icon(File);
}

QString NameOnlyIconProvider::type(const QFileInfo &info) const
{
    if (isRoot(info))
        return translated("Drive");
    if (info.isDir())
        return translated("Folder");
    // isFile follows links as well; a link whose target is gone fails it, but is still described
    // by its name.
    if (!info.isFile() && !info.isSymLink())
        return translated("Unknown");
    // By the name's extension only: no look into the file.
    const QMimeType mime =
        mimeTypes_.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
}
