// The displayed-line counts: how a change splices the counts of the blocks it touched, which
// block shows a displayed line, and counting a big document's paragraphs where its text lies,
// without an editor or key events.
#include "platform/editor/DisplayedLineCounts.h"
#include "support/FreshLayout.h"

#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <optional>
#include <vector>

using Counts = std::vector<int>;
// Lets QtTest keep Counts in the cells of a data table, so that addColumn and QFETCH can pass
// whole vectors of counts to a test.
Q_DECLARE_METATYPE(Counts)

namespace {

// Builds counts that are already complete. forget() first sets the number of blocks with each one
// uncounted, so fillUncounted() from block 0 then has every entry to fill and takes all of the
// given values.
DisplayedLineCounts countedAs(const Counts &counts)
{
    DisplayedLineCounts lines;
    lines.forget(int(counts.size()));
    lines.fillUncounted(0, counts);
    return lines;
}

// Paragraphs of prose, some with tabs, hyphens or a word longer than the line, from a seed;
// more than the counts take to be counted on every core.
QString prose(int paragraphs, unsigned seed)
{
    const QString words[] = {QStringLiteral("Straße"),
                             QStringLiteral("und"),
                             QStringLiteral("Mädchen"),
                             QStringLiteral("Haus-Tür"),
                             QStringLiteral("über"),
                             QStringLiteral("\tEinzug"),
                             QStringLiteral("Eichhörnchenschwanzspitzenhaarfarbenmischung"),
                             QStringLiteral("ist"),
                             QStringLiteral("zuverlässig,")};
    QString text;
    for (int p = 0; p < paragraphs; ++p) {
        // The break goes between paragraphs and not after the last, so a text of n paragraphs
        // gives n blocks when inserted into an empty document.
        if (p > 0)
            text += u'\n';
        // A linear congruential step. Unsigned arithmetic wraps around, so a seed gives the same
        // text on each run. The draws use the high bits because the low bits of such a generator
        // repeat after a few steps. Seed 7 becomes 3429651764, shifted right by 16 that is 52332,
        // and 52332 % 13 is 7, so the first paragraph has 8 words.
        seed = seed * 1103515245u + 12345u;
        const int length = 1 + int((seed >> 16) % 13);
        for (int w = 0; w < length; ++w) {
            seed = seed * 1103515245u + 12345u;
            if (w > 0)
                text += (seed >> 20) % 11 == 0 ? QStringLiteral("  ") : QStringLiteral(" ");
            text += words[(seed >> 16) % std::size(words)];
        }
    }
    return text;
}

void insertAt(QTextDocument &document, int position, const QString &text)
{
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.insertText(text);
}

// The first setPosition puts down the anchor and the second moves only the cursor, which selects
// the range. Where the range holds a paragraph break, removing it joins the paragraphs on both
// sides.
void removeAt(QTextDocument &document, int position, int length)
{
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

// Reads the counts back one block at a time, so a block not yet counted shows up as -1 in the
// expected vectors.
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
        // newSpan is how many blocks the change covers afterwards, blocksNow how many the whole
        // document then has. The number of old blocks replaced follows from them: before.size() -
        // blocksNow + newSpan.
        QTest::addColumn<int>("newSpan");
        QTest::addColumn<int>("blocksNow");
        QTest::addColumn<Counts>("after");
        QTest::addColumn<qint64>("total");

        QTest::newRow("typing in a block")
            << Counts{2, 3, 1} << 1 << 1 << 3 << Counts{2, -1, 1} << qint64(3);
        // 3 - 4 + 2 = 1 old block gives way to two uncounted ones. The block behind them keeps its
        // count of 1 and moves up by one, and the total is 2 + 1, as uncounted blocks add nothing.
        QTest::newRow("line break splits a block")
            << Counts{2, 3, 1} << 1 << 2 << 4 << Counts{2, -1, -1, 1} << qint64(3);
        // 4 - 3 + 1 = 2 old blocks, those with 3 and 1 lines, become one uncounted block.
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
        // Block 2 does not exist among two blocks, so there is nothing to splice and both counts
        // are forgotten.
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
        // Every row leaves at least one block uncounted, so the counts may not pass for complete
        // after any of these changes.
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
        // One value is passed for each block, but only those at uncounted blocks are taken. The
        // nines fall on blocks 1, 2 and 5, which keep 2, 3 and 5, so the total is 7 + 2 + 3 + 1 +
        // 1 + 5 = 19.
        lines.fillUncounted(0, {7, 9, 9, 1, 1, 9});
        QCOMPARE(countsOf(lines), (Counts{7, 2, 3, 1, 1, 5}));
        QCOMPARE(lines.total(), qint64(19));
        QVERIFY(lines.complete());
    }

    // The counts read a document's text where it lies, in pieces across which paragraphs run
    // once it has been edited: every paragraph counted as a fresh layout of it counts.
    void countsTheDocumentWhereItsTextLies_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("loaded with line feeds") << 0;
        QTest::newRow("typed into here and there") << 1;
        QTest::newRow("line breaks typed") << 2;
        QTest::newRow("empty paragraphs") << 3;
        QTest::newRow("paragraphs joined") << 4;
        QTest::newRow("CR LF line breaks") << 5;
        QTest::newRow("big paste in the middle, recounted alone") << 6;
    }

    void countsTheDocumentWhereItsTextLies()
    {
        QFETCH(int, shape);
        LineGeometry geometry;
        geometry.font = QFont(QStringLiteral("DejaVu Sans"), 10);
        // Lets a word wider than the line break inside itself, which the longest word of prose()
        // is there to provoke.
        geometry.option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        geometry.lineWidth = 180;
        // Laid out as the editor's document is: only what is shown, here nothing.
        QTextDocument document;
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        QString text = prose(6000, 7);
        // Three breaks for one leave two empty paragraphs between each pair of neighbours.
        if (shape == 3)
            text.replace(QStringLiteral("\n"), QStringLiteral("\n\n\n"));
        if (shape == 5)
            text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
        QTextCursor(&document).insertText(text);
        // Keeps the test on a big document: if prose() came to give less text, this would fail
        // instead of the test quietly covering a small one.
        QVERIFY(document.characterCount() > 256 * 1024);
        for (int i = 1; i <= 40; ++i) {
            // Worked out anew each time, since the edits change the length. The last place is
            // 40/43 of the text, which leaves far more than the 150 characters a removal needs
            // behind it.
            const int at = document.characterCount() * i / 43;
            if (shape == 1)
                insertAt(document, at, QStringLiteral("Tür"));
            if (shape == 2)
                insertAt(document, at, QStringLiteral("Haus\nund"));
            if (shape == 4)
                removeAt(document, at, 150);
        }
        DisplayedLineCounts lines;
        if (shape == 6) {
            // Counts everything before the paste, so that only the blocks reported to noteChange()
            // are left for the second update.
            lines.update(document, geometry);
            const int at = document.findBlockByNumber(document.blockCount() / 2).position() + 5;
            const QString paste = prose(4000, 11);
            insertAt(document, at, paste);
            // Looked up from the position, because a middle block shorter than five characters
            // puts the position in a later block.
            const int first = document.findBlock(at).blockNumber();
            // The span includes both the block where the paste starts and the one where it ends,
            // hence the + 1. The 4000 pasted paragraphs hold 3999 breaks, so the span is 4000
            // blocks in place of one old block.
            lines.noteChange(first,
                             document.findBlock(at + int(paste.size())).blockNumber() - first + 1,
                             document.blockCount());
        }
        lines.update(document, geometry);
        QVERIFY(lines.complete());
        QCOMPARE(lines.blocks(), document.blockCount());
        qint64 total = 0;
        int i = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++i) {
            const int expected = freshLayoutLines(block.text(), geometry);
            if (lines.countOf(i) != expected)
                QFAIL(qPrintable(QStringLiteral("block %1 (%2): %3 lines, not %4")
                                     .arg(i)
                                     .arg(block.text().left(40))
                                     .arg(lines.countOf(i))
                                     .arg(expected)));
            total += expected;
        }
        QCOMPARE(lines.total(), total);
    }

    // A count begun ahead of a new font is taken only at the geometry it was begun at; at any
    // other the document is counted again.
    void countBegunAheadFitsItsGeometry_data()
    {
        QTest::addColumn<qreal>("aheadWidth");
        QTest::addColumn<int>("aheadPointSize");
        QTest::newRow("the geometry it was begun at") << qreal(180) << 10;
        QTest::newRow("another width") << qreal(150) << 10;
        QTest::newRow("another font") << qreal(180) << 12;
    }

    void countBegunAheadFitsItsGeometry()
    {
        QFETCH(qreal, aheadWidth);
        QFETCH(int, aheadPointSize);
        LineGeometry geometry;
        geometry.font = QFont(QStringLiteral("DejaVu Sans"), 10);
        geometry.option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        geometry.lineWidth = 180;
        LineGeometry aheadAt = geometry;
        aheadAt.lineWidth = aheadWidth;
        // The font was copied with the geometry, so the size changes only for the count begun
        // ahead.
        aheadAt.font.setPointSize(aheadPointSize);
        QTextDocument document;
        document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
        QTextCursor(&document).insertText(prose(6000, 3));
        DisplayedLineCounts lines;
        std::optional<DisplayedLineCounts::Ahead> ahead =
            DisplayedLineCounts::countAhead(document, aheadAt);
        // Without a count begun ahead, the update below would count afresh and the rows would show
        // nothing about taking or refusing one.
        QVERIFY(ahead);
        lines.update(document, geometry, nullptr, std::move(ahead));
        QVERIFY(lines.complete());
        qint64 total = 0;
        // The expected total is laid out at geometry in every row, never at aheadAt, so lines
        // counted ahead at another width or font size must not reach the result.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            total += freshLayoutLines(block.text(), geometry);
        QCOMPARE(lines.total(), total);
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
        // The lines number 2 + 1 + 3 = 6, so 6 is the first index past the end. With block -1,
        // firstLine is not compared.
        QTest::newRow("past the end") << 6 << -1 << 0;
        QTest::newRow("negative") << -1 << -1 << 0;
    }

    void lineAtFindsTheBlock()
    {
        QFETCH(int, index);
        QFETCH(int, block);
        QFETCH(int, firstLine);
        // Made once for both passes, so whatever a lookup remembers carries over into the second.
        const DisplayedLineCounts lines = countedAs({2, 1, 3});
        // Asked once cold and once after a later line, which the lookup starts from.
        for (const int before : {-1, 5}) {
            if (before >= 0)
                lines.blockShowing(before);
            const DisplayedLineCounts::BlockShowingLine showing = lines.blockShowing(index);
            QCOMPARE(showing.block, block);
            if (block >= 0)
                QCOMPARE(showing.firstLine, firstLine);
        }
    }
};

// Sets up the application object before the tests run, which fonts and text layouts need.
QTEST_MAIN(DisplayedLineCountsTest)
#include "tst_displayedlinecounts.moc"
