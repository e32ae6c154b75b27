// Point sizes and device pixels: the rounding that puts type at its size on every device.
#include "document/FontDescription.h"

#include <QtTest>
#include <climits>

// Checks the conversion from point sizes to em heights in device pixels and back, with 72 points
// to the inch. The em is points times dpi over 72, the points are em times 72 over dpi, both
// rounded to the nearest whole number with halves going up. The slots share the names of the
// functions they test, so the calls need a leading ::.
class FontDescriptionTest : public QObject {
    Q_OBJECT
private slots:
    void emHeightForPoints_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<int>("dotsPerInch");
        QTest::addColumn<int>("em");
        // clang-format off
        QTest::newRow("12 pt at 600 dpi") << 12 << 600 << 100;
        QTest::newRow("10 pt at 600 dpi, 83.33 down") << 10 << 600 << 83;
        QTest::newRow("12 pt at 300 dpi") << 12 << 300 << 50;
        QTest::newRow("10 pt at 300 dpi, 41.67 up") << 10 << 300 << 42;
        QTest::newRow("10 pt at 1200 dpi, 166.67 up") << 10 << 1200 << 167;
        QTest::newRow("12 pt at 96 dpi") << 12 << 96 << 16;
        QTest::newRow("half goes up: 3 pt at 12 dpi") << 3 << 12 << 1;
        QTest::newRow("half goes up: 9 pt at 100 dpi, 12.5") << 9 << 100 << 13;
        // INT_MAX times 72 does not fit an int although the quotient does, so multiplying in int
        // would spoil the result.
        QTest::newRow("no overflow in the product") << INT_MAX << 72 << INT_MAX;
        // Here the quotient itself is twice INT_MAX, and the result stops at INT_MAX.
        QTest::newRow("too large for an int") << INT_MAX << 144 << INT_MAX;
        QTest::newRow("zero points") << 0 << 600 << 0;
        // clang-format on
    }
    void emHeightForPoints()
    {
        QFETCH(int, points);
        QFETCH(int, dotsPerInch);
        QFETCH(int, em);
        QCOMPARE(::emHeightForPoints(points, dotsPerInch), em);
    }

    void pointsForEmHeight_data()
    {
        QTest::addColumn<int>("em");
        QTest::addColumn<int>("dotsPerInch");
        QTest::addColumn<int>("points");
        // clang-format off
        QTest::newRow("16 px on screen") << 16 << 96 << 12;
        QTest::newRow("11 px on screen, 8.25 down") << 11 << 96 << 8;
        QTest::newRow("20 px on screen, 15") << 20 << 96 << 15;
        QTest::newRow("half goes up: 2 px at 96 dpi, 1.5") << 2 << 96 << 2;
        // 83 * 72 / 600 is 9.96, so the rounded em of 10 pt comes back as 10; cutting off the
        // fraction would give 9.
        QTest::newRow("printer em back to points") << 83 << 600 << 10;
        // Zero dpi must give zero points, not a division by zero.
        QTest::newRow("no resolution") << 16 << 0 << 0;
        // clang-format on
    }
    void pointsForEmHeight()
    {
        QFETCH(int, em);
        QFETCH(int, dotsPerInch);
        QFETCH(int, points);
        QCOMPARE(::pointsForEmHeight(em, dotsPerInch), points);
    }
};

QTEST_APPLESS_MAIN(FontDescriptionTest)
#include "tst_fontdescription.moc"
