#pragma once
// File names as the system has them: any bytes but "/" and NUL, not necessarily UTF-8. Qt
// decodes names as UTF-8 and cannot carry other bytes, so the file layer keeps them itself:
// a byte that is no part of valid UTF-8 stands in a QString as the lone surrogate U+DC80 +
// (byte - 0x80), and goes back to that very byte.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <string>

// Valid UTF-8 reads as Qt reads it; every other byte as its stand-in.
QString fileNameFromBytes(QByteArrayView bytes);

// The inverse: fileNameBytes(fileNameFromBytes(b)) == b for all bytes b.
QByteArray fileNameBytes(QStringView name);

// The bytes under which the system finds the file `path` names. Where a folder or file of that
// name does not exist in UTF-8 but does in Windows-1252 (old archives and shares name files
// so), that one is meant: Qt's dialogs never list such names, so typing the name as it reads
// is the way to reach them.
std::string localFilePath(const QString &path);
