/*
 * Checks that reading a text file and writing it back turns every kind of line break into CR LF,
 * keeps the other bytes, and stops at a NUL. The tests decode each file in pieces with chosen
 * cuts, because a break must count the same wherever a read happens to end. Tables pin down single
 * cases, random files cover the mixtures, and the last test cuts at the size of a real read. The
 * generators have fixed seeds, so each run repeats the same files and cuts.
 */
#include "document/Cp1252.h"
#include "document/TextFileFormat.h"
#include "support/LineBreaks.h"

#include <QTest>

#include <algorithm>
#include <random>
#include <regex>
#include <vector>

class TextFileFormatTest : public QObject {
    Q_OBJECT

private slots:
    void lineBreaks_data();
    void lineBreaks();
    void nulBytes_data();
    void nulBytes();
    void readThenWriteKeepsEveryByte();
    void breakAcrossTheReadBoundary();
};

namespace {

// Copies by length, not up to a terminator, so a NUL inside the view would show in a comparison.
QByteArray bytes(std::string_view view)
{
    return QByteArray(view.data(), static_cast<qsizetype>(view.size()));
}

std::string allBytesFrom1To255()
{
    std::string all;
    // The counter is an int because a single byte would wrap from 0xFF to 0 and the loop would
    // never end.
    for (int byte = 0x01; byte <= 0xFF; ++byte)
        all += static_cast<char>(byte);
    return all;
}

// Random byte strings without NUL; CR and LF come often so that every mix of breaks occurs.
std::vector<std::string> sampleFiles()
{
    // The second literal sets the bytes 81, 8D, 8F, 90 and 9D around a CR, an LF, a CR LF and an
    // LF CR.
    std::vector<std::string> files = {allBytesFrom1To255(), "\x81\r\x8D\n\x8F\r\n\x90\n\r\x9D"};
    std::string descending = allBytesFrom1To255();
    std::reverse(descending.begin(), descending.end());
    files.push_back(descending);

    std::mt19937 generator(20240611);
    for (int n = 0; n < 4000; ++n) {
        std::string file;
        // Lengths run from 0 to 47, so empty files can occur as well.
        const unsigned length = generator() % 48;
        for (unsigned i = 0; i < length; ++i) {
            const unsigned pick = generator();
            // The lowest two bits decide whether a break comes, and pick / 4 supplies the value,
            // so the two choices share no bits. A pick of 8 gives LF, 12 gives CR, and 5 gives the
            // byte 2. The other branch yields 1 to 255, never NUL, but may also hit CR or LF.
            if (pick % 4 == 0)
                file += (pick / 4) % 2 ? '\r' : '\n';
            else
                file += static_cast<char>(1 + (pick / 4) % 255);
        }
        files.push_back(file);
    }
    return files;
}

// Every way of cutting a short file into two or three pieces, and some random cuts.
std::vector<std::vector<std::size_t>> cutsOf(std::size_t size, std::mt19937 &generator)
{
    // The first entry has no cuts: the file is read in one piece.
    std::vector<std::vector<std::size_t>> cuts = {{}};
    // Both ends and equal pairs are included, so a size of 3 gives 4 + 3 + 2 + 1 = 10 pairs. The
    // number grows with the square of the size, hence the limit of 16.
    for (std::size_t a = 0; a <= size && size <= 16; ++a)
        for (std::size_t b = a; b <= size; ++b)
            cuts.push_back({a, b});
    for (int n = 0; n < 4; ++n) {
        std::vector<std::size_t> random;
        // Positions start at 0, rise by 1 to 8 and stay below the size; an empty file gets an
        // empty list.
        for (std::size_t at = 0; size > 0 && at < size; at += 1 + generator() % 8)
            random.push_back(at);
        cuts.push_back(random);
    }
    return cuts;
}

} // namespace

void TextFileFormatTest::lineBreaks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("text");

    // clang-format off
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("no break") << QByteArray("Brief") << QByteArray("Brief");
    QTest::newRow("CR LF stays") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
    QTest::newRow("lone LF") << QByteArray("a\nb") << QByteArray("a\r\nb");
    QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\r\nb");
    QTest::newRow("two LF") << QByteArray("\n\n") << QByteArray("\r\n\r\n");
    QTest::newRow("two CR") << QByteArray("\r\r") << QByteArray("\r\n\r\n");
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb");
    // Only a CR directly before an LF pairs with it: the first CR is a break by itself, and the
    // remaining CR LF is the second.
    QTest::newRow("CR before CR LF") << QByteArray("\r\r\n") << QByteArray("\r\n\r\n");
    QTest::newRow("CR LF before LF") << QByteArray("\r\n\n") << QByteArray("\r\n\r\n");
    QTest::newRow("break at the end") << QByteArray("a\r") << QByteArray("a\r\n");
    QTest::newRow("break at the start") << QByteArray("\nb") << QByteArray("\r\nb");
    // Kept apart from the text because a hex escape takes in every hex digit after it: with "a"
    // directly behind, the last escape would be read as BFa.
    const QByteArray byteOrderMark = "\xEF\xBB\xBF";
    QTest::newRow("UTF-8 byte-order mark is text") << byteOrderMark + "a\n" << byteOrderMark + "a\r\n";
    QTest::newRow("undefined bytes stay") << QByteArray("\x81\x8D\x8F\x90\x9D\n") << QByteArray("\x81\x8D\x8F\x90\x9D\r\n");
    // clang-format on
}

void TextFileFormatTest::lineBreaks()
{
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, text);

    std::mt19937 generator(7);
    for (const auto &cut : cutsOf(std::size_t(file.size()), generator)) {
        const linebreaks::Decoded read = linebreaks::decodeInPieces(file.toStdString(), cut);
        const std::string written = linebreaks::asFileBytes(read.text);
        QCOMPARE(bytes(written), text);
        // The length counts a break as two characters although the decoded text holds a single LF:
        // "a", LF, "b" gives 4.
        QCOMPARE(read.textLength, std::uint64_t(text.size()));
        QVERIFY(!read.sawNul);
        // Written back exactly: no break appended, none dropped.
        QCOMPARE(bytes(textformat::toFileBytes(written)), text);
    }
}

void TextFileFormatTest::nulBytes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("nul");

    // clang-format off
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("text") << QByteArray("a\r\n\xFF") << false;
    // The size is passed because the array would otherwise end before the first NUL and the row
    // would test an empty file.
    QTest::newRow("only NUL") << QByteArray("\0", 1) << true;
    QTest::newRow("NUL inside") << QByteArray("a\0b", 3) << true;
    QTest::newRow("NUL at the end") << QByteArray("ab\0", 3) << true;
    // clang-format on
}

void TextFileFormatTest::nulBytes()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, nul);

    // This is -1 for a file without NUL, and is used below only when the row expects one.
    const qsizetype firstNul = file.indexOf('\0');
    std::mt19937 generator(11);
    for (const auto &cut : cutsOf(std::size_t(file.size()), generator)) {
        const linebreaks::Decoded read =
            linebreaks::decodeInPieces(std::string_view(file.constData(), file.size()), cut);
        QCOMPARE(read.sawNul, nul);
        // Reading stops before the NUL.
        QCOMPARE(
            bytes(linebreaks::asFileBytes(read.text)),
            bytes(linebreaks::normalised(file.left(nul ? firstNul : file.size()).toStdString())));
    }
}

void TextFileFormatTest::readThenWriteKeepsEveryByte()
{
    // Independent statement of the rule: each break, CR LF taken first, becomes CR LF.
    const std::regex lineBreak("\r\n|\r|\n");
    std::mt19937 generator(3);
    for (const std::string &file : sampleFiles()) {
        // Shown when a check fails: in hex, control characters and undefined bytes can be told
        // apart.
        const QByteArray hex = bytes(file).toHex(' ');
        std::vector<std::size_t> cut;
        for (std::size_t at = generator() % 8; at < file.size(); at += 1 + generator() % 16)
            cut.push_back(at);
        const linebreaks::Decoded read = linebreaks::decodeInPieces(file, cut);
        const std::string written(textformat::toFileBytes(linebreaks::asFileBytes(read.text)));

        QVERIFY2(written == std::regex_replace(file, lineBreak, "\r\n"), hex);
        // Reading the result again must change nothing, so a file that has been saved once stays
        // the same from then on.
        QVERIFY2(linebreaks::decodeInPieces(written, {}).text == read.text, hex);
        // These two checks use the raw file, breaks included: one character for each byte, and the
        // same bytes back, even for those that the code page leaves undefined.
        QVERIFY2(cp1252::decode(file).size() == file.size(), hex);
        QVERIFY2(cp1252::encode(cp1252::decode(file)) == file, hex);
    }
}

// A file is read 64 KB at a time: a CR LF split there is still one break, and a CR at the end
// of one read and a lone LF at the start of the next are two.
void TextFileFormatTest::breakAcrossTheReadBoundary()
{
    constexpr std::size_t kRead = 64 * 1024;
    // One byte short of a full read, so that the CR is the last byte of the first piece and the LF
    // begins the second.
    const std::string head(kRead - 1, 'a');
    const linebreaks::Decoded joined = linebreaks::decodeInPieces(head + "\r\nb", {kRead});
    QCOMPARE(joined.text.size(), kRead - 1 + 2);
    // The text holds the break as one character and the length counts it as two: 65537 against
    // 65538.
    QCOMPARE(joined.textLength, std::uint64_t(kRead - 1 + 3));
    QVERIFY(joined.text.ends_with(u"\nb"));
    // The middle piece is just the LF that completes the pair. The LF after it must then count as
    // a break of its own, not be swallowed too.
    const linebreaks::Decoded two =
        linebreaks::decodeInPieces(head + "\r\n\nb", {kRead, kRead + 1});
    QVERIFY(two.text.ends_with(u"a\n\nb"));
    QCOMPARE(two.textLength, std::uint64_t(kRead - 1 + 5));
}

QTEST_APPLESS_MAIN(TextFileFormatTest)
#include "tst_textfileformat.moc"
