// The automatic accelerators of one menu level. The input is the level's captions in UTF-8,
// one a line; "-" is a separator.
#include "FuzzCheck.h"
#include "platform/app/MenuAccelerators.h"

#include <QKeySequence>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace {

// What the menu shows: "&&" is an ampersand, any other "&" marks the next character.
QString shownText(const QString &caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        text += caption[i];
    }
    return text;
}

bool reservable(QChar ch)
{
    const char16_t c = ch.unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// The character Qt takes as the item's accelerator, A to Z in upper case; 0 when there is none.
// Qt marks the character after the first "&" that is not part of "&&".
char16_t acceleratorKey(const QString &caption)
{
    if (QKeySequence::mnemonic(caption).isEmpty())
        return 0;
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return reservable(caption[i + 1]) ? caption[i + 1].toUpper().unicode()
                                              : caption[i + 1].unicode();
        ++i;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList captions =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))
            .split(u'\n');
    if (captions.size() > 40)
        return 0;
    // Captions are printable text; control characters and tabs never reach a menu.
    for (const QString &caption : captions)
        for (QChar ch : caption)
            if (!ch.isPrint())
                return 0;
    const QStringList shown = withAutomaticAccelerators(captions);
    FUZZ_REQUIRE(shown.size() == captions.size());

    QList<char16_t> keys;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        if (captions[i] == u"-") {
            FUZZ_REQUIRE(shown[i] == u"-");
            keys << 0;
            continue;
        }
        FUZZ_REQUIRE(shownText(shown[i]) == shownText(captions[i]));
        keys << acceleratorKey(shown[i]);
    }

    for (qsizetype i = 0; i < keys.size(); ++i) {
        const bool letterOrDigit = reservable(QChar(keys[i]));
        // No two items of the level share a letter or digit.
        if (letterOrDigit)
            for (qsizetype j = i + 1; j < keys.size(); ++j)
                FUZZ_REQUIRE(keys[j] != keys[i]);
        // An item left without an accelerator had no letter or digit that was still free.
        if (keys[i] == 0 && captions[i] != u"-")
            for (QChar ch : shownText(shown[i]))
                if (reservable(ch))
                    FUZZ_REQUIRE(keys.contains(ch.toUpper().unicode()));
    }
    return 0;
}
