// The Windows-1252 code page of the document's text, byte by byte in both directions.
#include "document/Cp1252.h"

#include <QTest>

// Checks the conversion between Windows-1252 bytes and UTF-16 in three data-driven tests. The
// first takes single pairs through both directions, alone and inside a short string. The second
// gives the encoder characters that have no byte and expects question marks. The third moves one
// character through a long text, so that its position cannot change the result.
class Cp1252Test : public QObject {
    Q_OBJECT

private slots:
    void byteAndCodePoint_data();
    void byteAndCodePoint();
    void unwritableCharacters_data();
    void unwritableCharacters();
    void characterAtEveryPlaceOfALongText_data();
    void characterAtEveryPlaceOfALongText();
};

void Cp1252Test::byteAndCodePoint_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("codePoint");

    // clang-format off
    QTest::newRow("0x01 control")         << 0x01 << 0x0001;
    QTest::newRow("0x41 A")               << 0x41 << 0x0041;
    QTest::newRow("0x7F delete")          << 0x7F << 0x007F;
    QTest::newRow("0x80 euro sign")       << 0x80 << 0x20AC;
    QTest::newRow("0x82 low quote")       << 0x82 << 0x201A;
    QTest::newRow("0x84 low double quote") << 0x84 << 0x201E;
    QTest::newRow("0x85 ellipsis")        << 0x85 << 0x2026;
    QTest::newRow("0x8A S caron")         << 0x8A << 0x0160;
    QTest::newRow("0x8C OE")              << 0x8C << 0x0152;
    QTest::newRow("0x8E Z caron")         << 0x8E << 0x017D;
    QTest::newRow("0x93 left quote")      << 0x93 << 0x201C;
    QTest::newRow("0x96 en dash")         << 0x96 << 0x2013;
    QTest::newRow("0x99 trade mark")      << 0x99 << 0x2122;
    QTest::newRow("0x9A s caron")         << 0x9A << 0x0161;
    QTest::newRow("0x9C oe")              << 0x9C << 0x0153;
    QTest::newRow("0x9E z caron")         << 0x9E << 0x017E;
    QTest::newRow("0x9F Y diaeresis")     << 0x9F << 0x0178;
    // Windows-1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D. They map to the code
    // point of the same number and back, so such a byte survives decoding and encoding unchanged.
    QTest::newRow("0x81 undefined")       << 0x81 << 0x0081;
    QTest::newRow("0x8D undefined")       << 0x8D << 0x008D;
    QTest::newRow("0x8F undefined")       << 0x8F << 0x008F;
    QTest::newRow("0x90 undefined")       << 0x90 << 0x0090;
    QTest::newRow("0x9D undefined")       << 0x9D << 0x009D;
    QTest::newRow("0xA0 no-break space")  << 0xA0 << 0x00A0;
    QTest::newRow("0xC4 A diaeresis")     << 0xC4 << 0x00C4;
    QTest::newRow("0xDF sharp s")         << 0xDF << 0x00DF;
    QTest::newRow("0xFC u diaeresis")     << 0xFC << 0x00FC;
    QTest::newRow("0xFF y diaeresis")     << 0xFF << 0x00FF;
    // clang-format on
}

void Cp1252Test::byteAndCodePoint()
{
    QFETCH(int, byte);
    QFETCH(int, codePoint);

    QCOMPARE(int(cp1252::toUnicode(static_cast<unsigned char>(byte))), codePoint);
    unsigned char written = 0;
    QVERIFY(cp1252::fromUnicode(char16_t(codePoint), written));
    QCOMPARE(int(written), byte);

    // The same pair now goes through the string functions between two letters, which must stay as
    // they are: byte 0x80 gives a, U+20AC, b, and the way back gives the three bytes again.
    const std::string bytes = {'a', static_cast<char>(byte), 'b'};
    const std::u16string text = {u'a', char16_t(codePoint), u'b'};
    QVERIFY(cp1252::decode(bytes) == text);
    QVERIFY(cp1252::encode(text) == bytes);
}

void Cp1252Test::unwritableCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // clang-format off
    QTest::newRow("Greek Omega")        << QStringLiteral("Ω")       << QByteArray("?");
    QTest::newRow("CJK character")      << QStringLiteral("中")      << QByteArray("?");
    QTest::newRow("A macron")           << QStringLiteral("\u0100")  << QByteArray("?");
    // U+0080 has no byte although it is below 0x100, because byte 0x80 belongs to the euro sign;
    // the same holds for U+009F and Y diaeresis. Passing every low code point straight through
    // would fail here.
    QTest::newRow("C1 control 0x80")    << QStringLiteral("\u0080")  << QByteArray("?");
    QTest::newRow("C1 control 0x9F")    << QStringLiteral("\u009F")  << QByteArray("?");
    // The question mark also ends the \x80 escape; an a directly after it would be read as another
    // hex digit.
    QTest::newRow("among writable ones") << QStringLiteral("ü€Ωa")   << QByteArray("\xFC\x80?a");
    QTest::newRow("emoji")              << QStringLiteral("a😀b")    << QByteArray("a?b");
    QTest::newRow("two emoji in a row") << QStringLiteral("😀😀")    << QByteArray("??");
    QTest::newRow("lone first half")    << QString(QChar(0xD83D)) + u'b' << QByteArray("?b");
    QTest::newRow("lone second half")   << u'a' + QString(QChar(0xDE00)) << QByteArray("a?");
    // A second half before a first half is no pair, so each unit gets its own question mark,
    // unlike an emoji, whose two units share one.
    QTest::newRow("halves the wrong way round") << QString(QChar(0xDE00)) + QChar(0xD83D) << QByteArray("??");
    // clang-format on
}

void Cp1252Test::unwritableCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const std::u16string units(reinterpret_cast<const char16_t *>(text.utf16()),
                               std::size_t(text.size()));
    // The check takes a single UTF-16 unit, so rows of two or more units are tested through encode
    // alone.
    if (units.size() == 1)
        QVERIFY(!cp1252::representable(units[0]));
    // One character, one question mark: an emoji is two UTF-16 units.
    QCOMPARE(QByteArray::fromStdString(cp1252::encode(units)), bytes);
}

// Long texts are encoded sixteen characters at a time: one character at each place of a text of
// several groups, the rest plain letters, must come out as it does alone.
void Cp1252Test::characterAtEveryPlaceOfALongText_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<QByteArray>("byte");

    // clang-format off
    QTest::newRow("last ASCII 0x7F")     << QString(QChar(0x7F))   << QByteArray("\x7F");
    QTest::newRow("no-break space 0xA0") << QString(QChar(0xA0))   << QByteArray("\xA0");
    QTest::newRow("y diaeresis 0xFF")    << QString(QChar(0xFF))   << QByteArray("\xFF");
    QTest::newRow("C1 control 0x80")     << QString(QChar(0x80))   << QByteArray("?");
    QTest::newRow("undefined 0x9D")      << QString(QChar(0x9D))   << QByteArray("\x9D");
    QTest::newRow("C1 control 0x9F")     << QString(QChar(0x9F))   << QByteArray("?");
    QTest::newRow("euro sign")           << QString(QChar(0x20AC)) << QByteArray("\x80");
    QTest::newRow("A macron 0x100")      << QString(QChar(0x100))  << QByteArray("?");
    // Keeping just the low byte would turn U+0141 into 0x41, the letter A, so the high byte has to
    // count too.
    QTest::newRow("0x141, low byte A")   << QString(QChar(0x141))  << QByteArray("?");
    QTest::newRow("0x180, low byte 0x80") << QString(QChar(0x180)) << QByteArray("?");
    // As a signed 16-bit number 0xFF41 is negative, so a signed comparison with an upper limit
    // would let it pass as a small value.
    QTest::newRow("0xFF41, low byte A")  << QString(QChar(0xFF41)) << QByteArray("?");
    QTest::newRow("emoji")               << QStringLiteral("😀")   << QByteArray("?");
    // clang-format on
}

void Cp1252Test::characterAtEveryPlaceOfALongText()
{
    QFETCH(QString, character);
    QFETCH(QByteArray, byte);

    // Fifty places cover every offset in three groups of sixteen and the first two places after
    // them. The text itself has 51 units, or 52 with the emoji.
    constexpr int kLength = 50;
    const std::u16string special(reinterpret_cast<const char16_t *>(character.utf16()),
                                 std::size_t(character.size()));
    for (int place = 0; place < kLength; ++place) {
        // Different letters before and after make a shifted or swapped group visible. At place 15
        // the emoji's halves are units 15 and 16, on either side of a group boundary, and must
        // still give one question mark.
        const std::u16string text = std::u16string(std::size_t(place), u'x') + special +
                                    std::u16string(std::size_t(kLength - place), u'y');
        const QByteArray expected =
            QByteArray(place, 'x') + byte + QByteArray(kLength - place, 'y');
        QCOMPARE(QByteArray::fromStdString(cp1252::encode(text)), expected);
    }
}

QTEST_APPLESS_MAIN(Cp1252Test)
#include "tst_cp1252.moc"
