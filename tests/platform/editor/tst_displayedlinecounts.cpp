// The displayed-line counts: how a change splices the counts of the blocks it touched, and
// which block shows a displayed line, without an editor or key events.
#include "platform/editor/DisplayedLineCounts.h"

#include <QtTest>

#include <vector>

using Counts = std::vector<int>;
Q_DECLARE_METATYPE(Counts)

namespace {

DisplayedLineCounts countedAs(const Counts &counts)
{
    DisplayedLineCounts lines;
    lines.forget(int(counts.size()));
    lines.take(0, counts);
    return lines;
}

Counts countsOf(const DisplayedLineCounts &lines)
{
    Counts counts;
    for (int i = 0; i < lines.blocks(); ++i)
        counts.push_back(lines.countOf(i));
    return counts;
}

} // namespace

class DisplayedLineCountsTest : public QObject {
    Q_OBJECT
private slots:
    void changeSplicesTheCounts_data()
    {
        QTest::addColumn<Counts>("before");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("newSpan");
        QTest::addColumn<int>("blocksNow");
        QTest::addColumn<Counts>("after");
        QTest::addColumn<qint64>("total");

        QTest::newRow("typing in a block")
            << Counts{2, 3, 1} << 1 << 1 << 3 << Counts{2, -1, 1} << qint64(3);
        QTest::newRow("line break splits a block")
            << Counts{2, 3, 1} << 1 << 2 << 4 << Counts{2, -1, -1, 1} << qint64(3);
        QTest::newRow("joining two blocks")
            << Counts{2, 3, 1, 4} << 1 << 1 << 3 << Counts{2, -1, 4} << qint64(6);
        QTest::newRow("paste of three blocks into the first")
            << Counts{5, 1} << 0 << 3 << 4 << Counts{-1, -1, -1, 1} << qint64(1);
        QTest::newRow("deleting all but the last block")
            << Counts{1, 2, 3, 4} << 0 << 1 << 1 << Counts{-1} << qint64(0);
        QTest::newRow("change at the last block")
            << Counts{1, 2, 3} << 2 << 1 << 3 << Counts{1, 2, -1} << qint64(3);
        // More blocks gone than the change spans: the counts cannot be spliced, all are forgotten.
        QTest::newRow("change that does not fit")
            << Counts{1, 2, 3} << 0 << 1 << 5 << Counts{-1, -1, -1, -1, -1} << qint64(0);
        QTest::newRow("change past the end")
            << Counts{1, 2} << 2 << 1 << 2 << Counts{-1, -1} << qint64(0);
    }

    void changeSplicesTheCounts()
    {
        QFETCH(Counts, before);
        QFETCH(int, first);
        QFETCH(int, newSpan);
        QFETCH(int, blocksNow);
        QFETCH(Counts, after);
        QFETCH(qint64, total);
        DisplayedLineCounts lines = countedAs(before);
        QVERIFY(lines.complete());
        lines.noteChange(first, newSpan, blocksNow);
        QCOMPARE(countsOf(lines), after);
        QCOMPARE(lines.total(), total);
        QVERIFY(!lines.complete());
    }

    // Two changes before counting: the second must not lose the first's uncounted blocks, and
    // counting what the changes left brings the total back.
    void changesAddUp()
    {
        DisplayedLineCounts lines = countedAs({1, 2, 3, 4, 5});
        lines.noteChange(3, 2, 6); // {1, 2, 3, -1, -1, 5}
        lines.noteChange(0, 1, 6); // {-1, 2, 3, -1, -1, 5}
        QCOMPARE(countsOf(lines), (Counts{-1, 2, 3, -1, -1, 5}));
        lines.take(0, {7, 9, 9, 1, 1, 9});
        QCOMPARE(countsOf(lines), (Counts{7, 2, 3, 1, 1, 5}));
        QCOMPARE(lines.total(), qint64(19));
        QVERIFY(lines.complete());
    }

    void lineAtFindsTheBlock_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("firstLine");
        // Counts {2, 1, 3}: lines 0-1 in block 0, 2 in block 1, 3-5 in block 2.
        QTest::newRow("first") << 0 << 0 << 0;
        QTest::newRow("second line of the first block") << 1 << 0 << 0;
        QTest::newRow("one-line block") << 2 << 1 << 2;
        QTest::newRow("last block") << 3 << 2 << 3;
        QTest::newRow("last line") << 5 << 2 << 3;
        QTest::newRow("past the end") << 6 << -1 << 0;
        QTest::newRow("negative") << -1 << -1 << 0;
    }

    void lineAtFindsTheBlock()
    {
        QFETCH(int, index);
        QFETCH(int, block);
        QFETCH(int, firstLine);
        const DisplayedLineCounts lines = countedAs({2, 1, 3});
        // Asked once cold and once after a later line, which the lookup starts from.
        for (const int before : {-1, 5}) {
            if (before >= 0)
                lines.lineAt(before);
            const DisplayedLineCounts::Place place = lines.lineAt(index);
            QCOMPARE(place.block, block);
            if (block >= 0)
                QCOMPARE(place.firstLine, firstLine);
        }
    }
};

QTEST_MAIN(DisplayedLineCountsTest)
#include "tst_displayedlinecounts.moc"
