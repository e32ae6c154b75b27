#pragma once
// The names under which a save keeps the old text of a file it writes in place, worked out here
// on their own: the file's device and inode, and its birth time where the file system keeps one,
// in hexadecimal ("<device>-<inode>-<seconds>.<nanoseconds>").
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

// The tie of the file at path (links followed); empty when there is no file.
inline QString backupTie(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    QString tie = QStringLiteral("%1-%2")
                      .arg(qulonglong(status.st_dev), 0, 16)
                      .arg(qulonglong(status.st_ino), 0, 16);
    struct statx birth = {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME, &birth) == 0 &&
        (birth.stx_mask & STATX_BTIME))
        tie += QStringLiteral("-%1.%2")
                   .arg(qulonglong(birth.stx_btime.tv_sec), 0, 16)
                   .arg(qulonglong(birth.stx_btime.tv_nsec), 0, 16);
    return tie;
}

// Beside the file, for its name `name`: ".brief.txt.<tie>.quillora-backup".
inline QString besideBackupName(const QString &name, const QString &tie)
{
    return u'.' + name + u'.' + tie + QStringLiteral(".quillora-backup");
}

// In our private folder: "brief.txt.<tie>.quillora-backup".
inline QString stateBackupName(const QString &name, const QString &tie)
{
    return name + u'.' + tie + QStringLiteral(".quillora-backup");
}
