/*
 * Turns the raw bytes of a file name into a QString and back without losing a byte, and finds the
 * bytes under which a typed path exists on disk. Decoding takes one valid UTF-8 sequence at a time
 * and gives a byte outside such a sequence a lone surrogate; encoding recognises that range and
 * restores the byte. The path lookup builds on the encoder: it tries the exact bytes first, then
 * walks the path part by part, testing the Windows-1252 spelling where the UTF-8 one does not
 * exist.
 */
#include "platform/files/LocalFileNames.h"

#include "document/Cp1252.h"

#include <QList>

#include <cerrno>

#include <sys/stat.h>

namespace {

constexpr char16_t kStandInBase = 0xDC00; // stand-ins run from U+DC80 to U+DCFF

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at the start of bytes, with its code point; 0 when
// there is none (a stray or missing continuation byte, an overlong form, a surrogate, or a
// code point beyond U+10FFFF).
int validSequence(QByteArrayView bytes, char32_t &codePoint)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    // Read without a size check, so bytes must not be empty; the loop in fileNameFromBytes sees to
    // that.
    const unsigned char lead = byte(0);
    int length;
    char32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length)
        return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    // C0 AF would give 0x2F, below the minimum of 0x80. Surrogates must fail for the round trip:
    // ED B3 A9 read as U+DCE9 would be written back as the single byte E9.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

bool exists(const QByteArray &path)
{
    // lstat, so a symbolic link counts even when its target is missing. localFilePath reads the
    // errno this leaves.
    struct stat status = {};
    return ::lstat(path.constData(), &status) == 0;
}

// The Windows-1252 bytes of a name with letters beyond ASCII; empty when it has none or one
// that the code page lacks.
QByteArray codePageBytes(QStringView name)
{
    QByteArray bytes;
    bool beyondAscii = false;
    for (const QChar ch : name) {
        unsigned char byte;
        if (!cp1252::fromUnicode(ch.unicode(), byte))
            return {};
        beyondAscii = beyondAscii || byte >= 0x80;
        bytes += char(byte);
    }
    return beyondAscii ? bytes : QByteArray();
}

} // namespace

QString fileNameFromBytes(QByteArrayView bytes)
{
    QString name;
    name.reserve(bytes.size());
    while (!bytes.isEmpty()) {
        char32_t codePoint = 0;
        const int length = validSequence(bytes, codePoint);
        if (length == 0) {
            name += QChar(char16_t(kStandInBase + static_cast<unsigned char>(bytes[0])));
            // Only one byte is given up, so a sequence starting right after it is still read: E9
            // 41 becomes U+DCE9 and "A".
            bytes = bytes.sliced(1);
            continue;
        }
        if (codePoint >= 0x10000) {
            name += QChar(QChar::highSurrogate(codePoint));
            name += QChar(QChar::lowSurrogate(codePoint));
        } else {
            name += QChar(char16_t(codePoint));
        }
        bytes = bytes.sliced(length);
    }
    return name;
}

QByteArray fileNameBytes(QStringView name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i].unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, name[i + 1].unicode()));
            ++i;
        } else if (unit >= kStandInBase + 0x80 && unit <= kStandInBase + 0xFF) {
            bytes += char(unit - kStandInBase);
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(bytes, 0xFFFD); // as Qt writes a lone surrogate
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

std::string localFilePath(const QString &path)
{
    const QByteArray exact = fileNameBytes(path);
    // Only a missing name starts the search; after another error the exact bytes go back
    // unchanged.
    if (exists(exact) || errno != ENOENT)
        return exact.toStdString();
    // Folder by folder, so that a folder named in the code page is found as well.
    QByteArray found = path.startsWith(u'/') ? QByteArray("/") : QByteArray();
    // Turns false at the first part found in neither spelling. Nothing can exist below it, so the
    // rest is appended as UTF-8 without asking the system.
    bool searching = true;
    const QList<QStringView> parts = QStringView(path).split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!found.isEmpty() && !found.endsWith('/'))
            found += '/';
        const QByteArray utf8 = fileNameBytes(parts[i]);
        const QByteArray codePage = searching ? codePageBytes(parts[i]) : QByteArray();
        // UTF-8 wins where both spellings exist. The code page is tried per part, so one path can
        // mix them: "é" may be C3 A9 in one folder name and E9 in the next.
        if (searching && !exists(found + utf8) && !codePage.isEmpty() && exists(found + codePage)) {
            found += codePage;
            continue;
        }
        searching = searching && exists(found + utf8);
        found += utf8;
    }
    if (path.endsWith(u'/'))
        found += '/';
    return found.toStdString();
}
