// The window print's size on the page: aspect ratio kept, filling the height or the width.
#include "printing/WindowPrintFit.h"

#include <QtTest>

using namespace printing;

// Runs fitToPage on a table of image and page sizes and compares both sides of the result exactly,
// so the rounding of the derived side is tested along with the choice of the side that fills the
// page. Qt Test calls fits once for each row of fits_data.
class WindowPrintFitTest : public QObject {
    Q_OBJECT
private slots:
    void fits_data()
    {
        QTest::addColumn<qint64>("imageWidth");
        QTest::addColumn<qint64>("imageHeight");
        QTest::addColumn<qint64>("pageWidth");
        QTest::addColumn<qint64>("pageHeight");
        QTest::addColumn<qint64>("width");
        QTest::addColumn<qint64>("height");
        // clang-format off
        QTest::newRow("wide image on portrait page fills the width") << qint64(960) << qint64(540) << qint64(4760) << qint64(6814) << qint64(4760) << qint64(2678);
        // The height follows from the width: 6814 * 540 / 960 = 3832.875, rounded to 3833, which
        // is within 4760.
        QTest::newRow("wide image on landscape page fills the width") << qint64(960) << qint64(540) << qint64(6814) << qint64(4760) << qint64(6814) << qint64(3833);
        // The width follows from the height: 6814 * 100 / 400 = 1703.5, rounded to 1704.
        QTest::newRow("tall image fills the height, a half going up") << qint64(100) << qint64(400) << qint64(4760) << qint64(6814) << qint64(1704) << qint64(6814);
        QTest::newRow("same ratio as the page counts as too wide") << qint64(476) << qint64(681) << qint64(4760) << qint64(6810) << qint64(4760) << qint64(6810);
        // A zero width gives zero for both sides, although the height is 540.
        QTest::newRow("empty image prints nothing") << qint64(0) << qint64(540) << qint64(4760) << qint64(6814) << qint64(0) << qint64(0);
        // 2147483647 * 540 needs more than 32 bits before the division by 960 brings it back to
        // 1207959551.
        QTest::newRow("huge page does not overflow") << qint64(960) << qint64(540) << qint64(2147483647) << qint64(2147483647) << qint64(2147483647) << qint64(1207959551);
        // clang-format on
    }
    void fits()
    {
        QFETCH(qint64, imageWidth);
        QFETCH(qint64, imageHeight);
        QFETCH(qint64, pageWidth);
        QFETCH(qint64, pageHeight);
        QFETCH(qint64, width);
        QFETCH(qint64, height);
        const DeviceSize fitted = fitToPage({imageWidth, imageHeight}, {pageWidth, pageHeight});
        QCOMPARE(fitted.width, width);
        QCOMPARE(fitted.height, height);
    }
};

QTEST_APPLESS_MAIN(WindowPrintFitTest)
#include "tst_windowprintfit.moc"
