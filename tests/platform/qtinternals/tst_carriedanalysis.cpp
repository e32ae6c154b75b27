// A huge paragraph's script items and character analysis, carried over an edit and analysed
// again only around it, are what Qt works out afresh for the edited text; where the carrying
// does not cover the text, it declines and Qt's own analysis stands.
#include "platform/qtinternals/QtTextAnalysis.h"
#include "support/FreshAnalysis.h"
#include "support/QuietLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include <random>

namespace {

using qtinternals::CarriedAnalysis;

// A paragraph of words and what stands between them, about `length` characters.
QString paragraph(unsigned seed, int length, const QStringList &words)
{
    std::mt19937 random(seed);
    QString text;
    while (text.size() < length) {
        text += words[int(random() % unsigned(words.size()))];
        text += random() % 7 == 0 ? QStringLiteral(", ") : QStringLiteral(" ");
    }
    return text;
}

const QStringList kProse{QStringLiteral("Straße"),       QStringLiteral("der"),
                         QStringLiteral("Eichhörnchen"), QStringLiteral("ab"),
                         QStringLiteral("Verabredung;"), QStringLiteral("x")};

// The seed of a random run: QUILLORA_RANDOM_SEED replays one.
unsigned randomSeed(unsigned otherwise)
{
    return qEnvironmentVariableIsSet("QUILLORA_RANDOM_SEED")
               ? unsigned(qEnvironmentVariableIntValue("QUILLORA_RANDOM_SEED"))
               : otherwise;
}

// A document of one paragraph, or more, laid out once.
void fill(QTextDocument &document, const QString &text)
{
    document.setPlainText(text);
    document.setDocumentLayout(new QuietLayout(&document));
}

// Replaces `removed` characters at position by `added`, carrying the analysis over the edit
// where the editor's layout does: as the document tells of the change, before the cursor and
// anyone else ask the paragraph's layout. Whether it was carried.
bool edit(QTextDocument &document, CarriedAnalysis &analysis, int position, int removed,
          const QString &added)
{
    int carried = -1;
    const auto connection = QObject::connect(
        &document, &QTextDocument::contentsChange, [&](int from, int charsRemoved, int charsAdded) {
            carried = analysis.applyEdit(document.findBlock(from), from, charsRemoved, charsAdded);
        });
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    cursor.insertText(added);
    QObject::disconnect(connection);
    return carried == 1;
}

// Word wrap off, in a font with kerning, laid out once as the editor lays out a huge paragraph:
// its glyphs kept by the layout, so that the analysis takes them too.
void fillOneLine(QTextDocument &document, const QString &text)
{
    document.setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 11));
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::NoWrap);
    document.setDefaultTextOption(option);
    fill(document, text);
    document.firstBlock().layout()->setCacheEnabled(true);
    document.documentLayout()->blockBoundingRect(document.firstBlock());
}

// As edit, the one line laid out again from the kept glyphs where they are kept, at the place
// and width it had.
bool editOneLine(QTextDocument &document, CarriedAnalysis &analysis, int position, int removed,
                 const QString &added)
{
    const QTextLine line = document.firstBlock().layout()->lineAt(0);
    const qreal x = line.x();
    const qreal width = line.width();
    int carried = -1;
    const auto connection = QObject::connect(
        &document, &QTextDocument::contentsChange, [&](int from, int charsRemoved, int charsAdded) {
            const QTextBlock block = document.findBlock(from);
            carried = analysis.applyEdit(block, from, charsRemoved, charsAdded);
            if (carried && analysis.keepsGlyphs())
                analysis.layOutLine(block, x, width);
        });
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.setPosition(position + removed, QTextCursor::KeepAnchor);
    cursor.insertText(added);
    QObject::disconnect(connection);
    // Where the glyphs were given up, the line is Qt's to lay out, as the editor's layout leaves
    // it then.
    if (!analysis.keepsGlyphs()) {
        document.firstBlock().layout()->clearLayout();
        document.documentLayout()->blockBoundingRect(document.firstBlock());
    }
    return carried == 1;
}

// Word wrap on at the given width, laid out by Qt as the editor's layout first lays out a huge
// paragraph (its glyphs cached), and its analysis then lent to the layout in place of Qt's data.
bool layOutWrappedAndLend(QTextDocument &document, CarriedAnalysis &analysis, qreal width)
{
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document.setDefaultTextOption(option);
    const QTextBlock block = document.firstBlock();
    QTextLayout *layout = block.layout();
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
        line.setLineWidth(width);
    layout->endLayout();
    return layout->lineCount() > 1 && analysis.lendToLayout(block) && analysis.lentTo(block);
}

} // namespace

class CarriedAnalysisTest : public QObject {
    Q_OBJECT

private slots:
    void editsAsIfWorkedOutAfresh_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("added");
        QTest::addColumn<bool>("carried");
        const QString prose = paragraph(1, 20000, kProse);
        const QString noSpaces = QString(12000, u'a');
        const QString figures = paragraph(2, 12000, {"1.000", "-", "(42)", "7%", "§3"});
        QTest::newRow("letter in a word") << prose << 9000 << 0 << "e" << true;
        QTest::newRow("space in a word") << prose << 9001 << 0 << " " << true;
        QTest::newRow("backspace") << prose << 9001 << 1 << "" << true;
        QTest::newRow("typed over a selection") << prose << 9001 << 30 << "ab cd" << true;
        QTest::newRow("at the start") << prose << 0 << 0 << "Wort " << true;
        QTest::newRow("at the end") << prose << int(prose.size()) << 0 << " Ende" << true;
        QTest::newRow("the last word removed")
            << prose << int(prose.size()) - 40 << 40 << "" << true;
        QTest::newRow("a tab in") << prose << 9000 << 0 << "\t" << true;
        QTest::newRow("tabs in over an item's end") << prose << 4090 << 12 << "a\t\tb\tc" << true;
        QTest::newRow("quotes, brackets and dashes")
            << prose << 9000 << 0 << QString::fromUtf8("„(Zitat)“ – ‹a› «b» 1,5") << true;
        QTest::newRow("no-break space and soft hyphen")
            << prose << 9000 << 0 << QString::fromUtf8("a\u00a0b Sil\u00adbe") << true;
        QTest::newRow("signs of the code page")
            << prose << 9000 << 0 << QString::fromUtf8("€ ™ … ‰ • † Œ ž ƒ ˆ ˜") << true;
        QTest::newRow("no space anywhere") << noSpaces << 6000 << 0 << "b" << true;
        QTest::newRow("figures only, a figure in") << figures << 6000 << 0 << "9" << true;
        QTest::newRow("figures only, a letter in") << figures << 6000 << 0 << "a" << true;
        QTest::newRow("the only letters removed")
            << QString(figures).insert(6000, QStringLiteral("ab")) << 6000 << 2 << "" << true;
        QTest::newRow("a paste across items")
            << prose << 3000 << 5000 << paragraph(3, 9000, kProse) << true;
        QTest::newRow("Greek declined")
            << prose << 9000 << 0 << QString::fromUtf8("λόγος") << false;
        QTest::newRow("Hebrew declined")
            << prose << 9000 << 0 << QString::fromUtf8("שלום") << false;
        QTest::newRow("a combining mark declined")
            << prose << 9000 << 0 << QString::fromUtf8("e\u0301") << false;
    }
    void editsAsIfWorkedOutAfresh()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(int, removed);
        QFETCH(QString, added);
        QFETCH(bool, carried);
        QTextDocument document;
        fill(document, text);
        CarriedAnalysis analysis;
        QVERIFY(analysis.copyFromLayout(document.firstBlock()));
        QCOMPARE(edit(document, analysis, position, removed, added), carried);
        QString difference;
        QVERIFY2(analysisSameAsFresh(document.firstBlock(), &difference), qPrintable(difference));
    }

    // Random edits one after another, the analysis carried over each, checked against Qt's
    // own after every one.
    void randomEditsAsIfWorkedOutAfresh()
    {
        const unsigned seed = randomSeed(20261225u);
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const QStringList pieces{"a", "Wort", " ",      "  ", "\t", ",", ".",      "-",
                                 "(", ")",    "„",      "“",  "1",  "%", "\u00a0", "\u00ad",
                                 "ß", "?",    "\u2013", "/",  "'",  "§", "€",      "e "};
        QTextDocument document;
        fill(document, paragraph(seed, 6000, kProse));
        CarriedAnalysis analysis;
        QVERIFY(analysis.copyFromLayout(document.firstBlock()));
        for (int step = 0; step < 1500; ++step) {
            const int length = document.characterCount() - 1;
            const int position = pick(length + 1);
            const int removed = std::min(length - position, pick(4) == 0 ? pick(40) : 0);
            QString added;
            for (int i = 0, n = pick(4) == 0 ? pick(30) : pick(3); i < n; ++i)
                added += pieces[pick(int(pieces.size()))];
            if (removed == 0 && added.isEmpty())
                continue;
            const bool carried = edit(document, analysis, position, removed, added);
            const QString where = QStringLiteral("seed %1, step %2: %3 for %4 at %5")
                                      .arg(seed)
                                      .arg(step)
                                      .arg(added)
                                      .arg(removed)
                                      .arg(position);
            QVERIFY2(carried, qPrintable(where));
            QString difference;
            QVERIFY2(analysisSameAsFresh(document.firstBlock(), &difference),
                     qPrintable(where + QStringLiteral(": ") + difference));
        }
    }

    // Word wrap off: the glyphs kept and the line summed up from them are, after the edit, each
    // item's glyphs as Qt shapes its text alone and the line those add up to; where the edit
    // brings in what kept glyphs do not cover, they are given up and Qt lays the line out.
    void oneLineKeepsItsGlyphs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QString>("added");
        QTest::addColumn<bool>("kept");
        const QStringList kerned{"AV", "To", "Wasser", "Tyr", "LT", "f.", "r,", "Straße"};
        const QString prose = paragraph(6, 20000, kerned);
        const QString spaced = prose + QStringLiteral("   ");
        const QString figures = paragraph(7, 12000, {"1.000", "-", "(42)", "7%"});
        QTest::newRow("letter in a word") << prose << 9000 << 0 << "e" << true;
        QTest::newRow("backspace") << prose << 9001 << 1 << "" << true;
        QTest::newRow("at an item's start") << prose << 4096 << 0 << "T" << true;
        QTest::newRow("typed over an item's end") << prose << 4090 << 20 << "AV To" << true;
        QTest::newRow("at the start") << prose << 0 << 0 << "Wort " << true;
        QTest::newRow("at the end") << prose << int(prose.size()) << 0 << " Ende" << true;
        QTest::newRow("spaces at the end") << prose << int(prose.size()) << 0 << "   " << true;
        QTest::newRow("the spaces at the end removed")
            << spaced << int(spaced.size()) - 3 << 3 << "" << true;
        QTest::newRow("the last letter before them removed")
            << spaced << int(spaced.size()) - 4 << 1 << "" << true;
        QTest::newRow("items removed whole") << prose << 4000 << 9000 << "" << true;
        QTest::newRow("all but a word removed")
            << prose << 0 << int(prose.size()) - 6 << "" << true;
        QTest::newRow("a paste across items")
            << prose << 3000 << 5000 << paragraph(8, 9000, kerned) << true;
        QTest::newRow("a tab gives them up") << prose << 9000 << 0 << "	" << false;
        QTest::newRow("the first letter gives them up") << figures << 6000 << 0 << "a" << false;
    }
    void oneLineKeepsItsGlyphs()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(int, removed);
        QFETCH(QString, added);
        QFETCH(bool, kept);
        QTextDocument document;
        fillOneLine(document, text);
        CarriedAnalysis analysis;
        QVERIFY(analysis.copyFromLayout(document.firstBlock(), true));
        QVERIFY(analysis.keepsGlyphs());
        QVERIFY(editOneLine(document, analysis, position, removed, added));
        QCOMPARE(analysis.keepsGlyphs(), kept);
        QString difference;
        QVERIFY2(analysisSameAsFresh(document.firstBlock(), &difference), qPrintable(difference));
    }

    // Many edits one after another, more glyphs shaped than there is room for without packing
    // them, the line checked after every one.
    void oneLineKeepsItsGlyphsOverManyEdits()
    {
        const unsigned seed = randomSeed(20261227u);
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        const QStringList pieces{"A", "V", "To", " ", "  ",     ",", ".",      "f",
                                 "r", "„", "“",  "1", "\u00a0", "ß", "\u2013", "e "};
        QTextDocument document;
        fillOneLine(document, paragraph(seed, 40000, kProse));
        CarriedAnalysis analysis;
        QVERIFY(analysis.copyFromLayout(document.firstBlock(), true));
        for (int step = 0; step < 600; ++step) {
            const int length = document.characterCount() - 1;
            const int position = pick(length + 1);
            // Now and then a stretch of items replaced by about as much.
            const bool large = pick(20) == 0;
            const int removed = std::min(length - position - 1, large          ? pick(6000)
                                                                : pick(4) == 0 ? pick(40)
                                                                               : 0);
            QString added;
            for (int i = 0, n = large ? pick(3000) : pick(3); i < n; ++i)
                added += pieces[pick(int(pieces.size()))];
            if (removed <= 0 && added.isEmpty())
                continue;
            const QString where = QStringLiteral("seed %1, step %2: %3 characters for %4 at %5")
                                      .arg(seed)
                                      .arg(step)
                                      .arg(added.size())
                                      .arg(removed)
                                      .arg(position);
            QVERIFY2(editOneLine(document, analysis, position, std::max(0, removed), added),
                     qPrintable(where));
            QVERIFY2(analysis.keepsGlyphs(), qPrintable(where));
            QString difference;
            QVERIFY2(analysisSameAsFresh(document.firstBlock(), &difference),
                     qPrintable(where + QStringLiteral(": ") + difference));
        }
    }

    // The first edit after the paragraph was laid out (opened, at a new font, width or word
    // wrap) carries the analysis taken from that layout: lent to the layout, it is Qt's own, and
    // carried over the edit it is what Qt works out afresh.
    void firstEditAfterLayingOut_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("added");
        QTest::newRow("opened, at the start") << "opened" << 0 << "x";
        QTest::newRow("opened, at the end") << "opened" << -1 << " Ende";
        QTest::newRow("opened, in the middle") << "opened" << 9000 << "e ";
        QTest::newRow("a new font") << "font" << 9000 << "e";
        QTest::newRow("a new width") << "width" << 9000 << "e";
        QTest::newRow("word wrap switched on") << "wrap" << 9000 << "e";
    }
    void firstEditAfterLayingOut()
    {
        QFETCH(QString, before);
        QFETCH(int, position);
        QFETCH(QString, added);
        QTextDocument document;
        CarriedAnalysis analysis;
        if (before == u"wrap") {
            fillOneLine(document, paragraph(10, 20000, kProse));
            QVERIFY(analysis.copyFromLayout(document.firstBlock(), true));
            QVERIFY(analysis.keepsGlyphs());
        } else {
            fill(document, paragraph(10, 20000, kProse));
        }
        QVERIFY(layOutWrappedAndLend(document, analysis, 400));
        if (before == u"font") {
            document.setDefaultFont(QFont(QStringLiteral("Liberation Serif"), 14));
            QVERIFY(layOutWrappedAndLend(document, analysis, 400));
        } else if (before == u"width") {
            QVERIFY(layOutWrappedAndLend(document, analysis, 250));
        }
        const QTextBlock block = document.firstBlock();
        QString difference;
        QVERIFY2(analysisSameAsFresh(block, &difference), qPrintable(difference));
        QVERIFY(!analysis.keepsGlyphs());
        const int at = position < 0 ? block.length() - 1 : position;
        QVERIFY(edit(document, analysis, at, 0, added));
        QVERIFY2(analysisSameAsFresh(block, &difference), qPrintable(difference));
    }

    // An analysis held for the text before another edit, or for another paragraph, is not
    // carried.
    void declinesWhatItDoesNotHold()
    {
        QTextDocument document;
        fill(document, paragraph(4, 8000, kProse) + QStringLiteral("\nzweiter Absatz"));
        CarriedAnalysis analysis;
        QVERIFY(analysis.copyFromLayout(document.firstBlock()));
        QTextCursor cursor(&document);
        cursor.setPosition(100);
        cursor.insertText(QStringLiteral("unbemerkt "));
        cursor.insertText(QStringLiteral("x"));
        QVERIFY(!analysis.applyEdit(document.firstBlock(), 110, 0, 1));
        QVERIFY(!analysis.holds());
        QVERIFY(analysis.copyFromLayout(document.firstBlock()));
        QVERIFY(!analysis.applyEdit(document.lastBlock(), 0, 0, 0));
    }

    // The memory kept from key to key is given back before it goes, and not touched once the
    // paragraph holding it has gone (AddressSanitizer tells either).
    void keptMemoryOutlivesNoOne()
    {
        QTextDocument document;
        fill(document, paragraph(5, 8000, kProse) + QStringLiteral("\nzweiter Absatz"));
        {
            CarriedAnalysis analysis;
            QVERIFY(analysis.copyFromLayout(document.firstBlock()));
            QVERIFY(edit(document, analysis, 10, 0, QStringLiteral("x")));
        }
        QString difference;
        QVERIFY2(analysisSameAsFresh(document.firstBlock(), &difference), qPrintable(difference));
        CarriedAnalysis analysis;
        QVERIFY(analysis.copyFromLayout(document.firstBlock()));
        QVERIFY(edit(document, analysis, 10, 0, QStringLiteral("y")));
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        all.removeSelectedText();
        analysis.clear();
        QVERIFY(!analysis.holds());
    }

    // Glyphs kept in the memory Qt shaped them in: the layout still holding it gives it up before
    // it goes, before an edit or after, and once the paragraph is gone nothing touches it.
    void keptGlyphMemoryOutlivesNoOne()
    {
        QTextDocument document;
        // Qt has room to spare for more glyphs in a paragraph as long as this.
        fillOneLine(document, paragraph(9, 300000, kProse) + QStringLiteral("\nzweiter Absatz"));
        const QTextBlock block = document.firstBlock();
        {
            CarriedAnalysis analysis;
            QVERIFY(analysis.copyFromLayout(block, true));
            QVERIFY(keepsGlyphsInQtMemory(analysis));
        }
        int position = 150000;
        block.layout()->lineAt(0).cursorToX(&position);
        QString difference;
        QVERIFY2(analysisSameAsFresh(block, &difference), qPrintable(difference));
        block.layout()->clearLayout();
        document.documentLayout()->blockBoundingRect(block);
        CarriedAnalysis analysis;
        QVERIFY(analysis.copyFromLayout(block, true));
        QVERIFY(keepsGlyphsInQtMemory(analysis));
        QVERIFY(editOneLine(document, analysis, 10, 0, QStringLiteral("y")));
        QVERIFY(analysis.keepsGlyphs());
        QVERIFY2(analysisSameAsFresh(block, &difference), qPrintable(difference));
        QTextCursor all(&document);
        all.select(QTextCursor::Document);
        all.removeSelectedText();
        analysis.clear();
        QVERIFY(!analysis.holds());
    }
};

QTEST_MAIN(CarriedAnalysisTest)
#include "tst_carriedanalysis.moc"
