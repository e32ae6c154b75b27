// Where the text page puts its lines, and which page each line goes on.
#include "document/Rounding.h"
#include "printing/TextPageLayout.h"

#include <QtTest>

#include <algorithm>

using namespace printing;

// Checks page arithmetic with data tables: each _data slot declares typed columns and fills rows,
// and Qt Test runs the slot of the same name once per row, where the values are fetched by column
// name. Two of the tables drive placeTextLine, one for the page and position of a single line, the
// other for the page count that follows from the last line's index. The third drives
// roundedQuotient on its own.
class TextPageLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void placesLines_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<qint64>("lineHeight");
        QTest::addColumn<qint64>("pageHeight");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("y");
        // clang-format off
        QTest::newRow("first line") << qint64(0) << qint64(96) << qint64(6814) << qint64(0) << qint64(550);
        // y is 550 plus the row on its page times the line height: 550 + 2 * 96 = 742.
        QTest::newRow("third line") << qint64(2) << qint64(96) << qint64(6814) << qint64(0) << qint64(742);
        // (6814 - 550) / 96 = 65 whole lines on a page: rows 0..64.
        QTest::newRow("last line that fits") << qint64(64) << qint64(96) << qint64(6814) << qint64(0) << qint64(550 + 64 * 96);
        // Index 65 is the 66th line; its cell would end at 550 + 66 * 96 = 6886, past 6814, so it
        // opens page 1.
        QTest::newRow("its cell would cross the bottom") << qint64(65) << qint64(96) << qint64(6814) << qint64(1) << qint64(550);
        QTest::newRow("second line of page 2") << qint64(66) << qint64(96) << qint64(6814) << qint64(1) << qint64(646);
        QTest::newRow("cell ends exactly at the bottom") << qint64(1) << qint64(100) << qint64(750) << qint64(0) << qint64(650);
        QTest::newRow("one unit short of room") << qint64(1) << qint64(100) << qint64(749) << qint64(1) << qint64(550);
        // The height is less than the 550 where the first line starts, so no line fits; each page
        // still takes one, which puts index 3 on page 3.
        QTest::newRow("page too short for any line") << qint64(3) << qint64(100) << qint64(400) << qint64(3) << qint64(550);
        QTest::newRow("no height") << qint64(7) << qint64(0) << qint64(6814) << qint64(0) << qint64(550);
        // A page holds (3000000000 - 550) / 96 = 31249994 whole lines. The index times the line
        // height is 3840000000, more than 32 bits can hold, so the arithmetic must stay in qint64.
        QTest::newRow("offset beyond 32 bits") << qint64(40000000) << qint64(96) << qint64(3000000000) << qint64(1) << qint64(550 + (40000000 - 31249994) * qint64(96));
        // clang-format on
    }
    void placesLines()
    {
        QFETCH(qint64, index);
        QFETCH(qint64, lineHeight);
        QFETCH(qint64, pageHeight);
        QFETCH(qint64, page);
        QFETCH(qint64, y);
        const TextLinePlace place = placeTextLine(index, lineHeight, pageHeight);
        QCOMPARE(place.page, page);
        QCOMPARE(place.topLeft.x, qint64(250));
        QCOMPARE(place.topLeft.y, y);
    }

    void lastLineIsOnTheLastPage_data()
    {
        QTest::addColumn<qint64>("lines");
        QTest::addColumn<qint64>("lineHeight");
        QTest::addColumn<qint64>("pageHeight");
        QTest::addColumn<qint64>("pages");
        // clang-format off
        QTest::newRow("empty text prints the caption page") << qint64(0) << qint64(96) << qint64(6814) << qint64(1);
        QTest::newRow("one full page") << qint64(65) << qint64(96) << qint64(6814) << qint64(1);
        QTest::newRow("one line more") << qint64(66) << qint64(96) << qint64(6814) << qint64(2);
        // The last index is 99999, and 99999 / 65 = 1538 counting from 0, hence 1539 pages.
        QTest::newRow("100000 lines") << qint64(100000) << qint64(96) << qint64(6814) << qint64(1539);
        // clang-format on
    }
    void lastLineIsOnTheLastPage()
    {
        QFETCH(qint64, lines);
        QFETCH(qint64, lineHeight);
        QFETCH(qint64, pageHeight);
        QFETCH(qint64, pages);
        // The last line lies on the last page; without lines the caption page is the first.
        QCOMPARE(placeTextLine(std::max<qint64>(lines - 1, 0), lineHeight, pageHeight).page,
                 pages - 1);
    }

    void roundsHalvesUp_data()
    {
        QTest::addColumn<qint64>("numerator");
        QTest::addColumn<qint64>("denominator");
        QTest::addColumn<qint64>("quotient");
        // clang-format off
        QTest::newRow("exact") << qint64(144) << qint64(72) << qint64(2);
        QTest::newRow("below a half") << qint64(7) << qint64(4) << qint64(2);
        QTest::newRow("a half goes up") << qint64(5) << qint64(2) << qint64(3);
        // -2.5 becomes -2: halves go toward positive infinity, not away from zero.
        QTest::newRow("negative half goes up") << qint64(-5) << qint64(2) << qint64(-2);
        // The same -2.5 with the sign in the divisor must round the same way.
        QTest::newRow("negative denominator") << qint64(5) << qint64(-2) << qint64(-2);
        // The qint64 first factor makes the multiplication 64-bit. The product leaves remainder 1
        // when divided by 72, so it rounds down.
        QTest::newRow("largest 32-bit product") << qint64(2147483647) * 2147483647 << qint64(72) << qint64(64051194640728064);
        // clang-format on
    }
    void roundsHalvesUp()
    {
        QFETCH(qint64, numerator);
        QFETCH(qint64, denominator);
        QFETCH(qint64, quotient);
        QCOMPARE(rounding::roundedQuotient(numerator, denominator), quotient);
    }
};

QTEST_APPLESS_MAIN(TextPageLayoutTest)
#include "tst_textpagelayout.moc"
