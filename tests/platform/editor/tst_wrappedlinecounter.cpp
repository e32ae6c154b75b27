// Counting displayed lines from cached word widths: for each kind of break opportunity
// Windows-1252 text has, the count at many widths must be that of a fresh QTextLayout of the
// paragraph, and a paragraph the rules do not cover must be left to the layout.
#include "platform/editor/ParagraphLines.h"
#include "platform/editor/WordWidthCache.h"
#include "platform/editor/WrappedLineCounter.h"
#include "support/FreshLayout.h"

#include <QLibraryInfo>
#include <QTest>
#include <QTextLayout>
#include <QVersionNumber>

#include <atomic>
#include <thread>
#include <vector>

namespace {

LineGeometry geometryOf(const QString &family, int pointSize, bool bold, bool italic,
                        QTextOption::WrapMode mode, qreal width)
{
    // Only the wrap mode is set on the option; its other settings keep QTextOption's defaults, so
    // rows differ in font, mode and width alone.
    LineGeometry geometry;
    geometry.font = QFont(family, pointSize);
    geometry.font.setBold(bold);
    geometry.font.setItalic(italic);
    geometry.option.setWrapMode(mode);
    geometry.lineWidth = width;
    return geometry;
}

// Widths from narrower than a letter to wider than most of the paragraphs, odd steps and
// fractions among them, so that lines end just inside and just outside their words.
QList<qreal> widths()
{
    // The loop adds 88 widths, 6, 10.75, 15.5 and so on up to 419.25, to these six. Every step is
    // a multiple of a quarter, which a qreal holds exactly, so no rounding error builds up along
    // the way. Width 0 covers a line on which no letter fits.
    QList<qreal> result{0, 1, 3.5, 449, 451.25, 1000};
    for (qreal width = 6; width < 420; width += 4.75)
        result.append(width);
    return result;
}

// Shared by both data tables and the thread test. It holds umlauts, an ß and punctuation, but
// single spaces only.
const QString kProse = QStringLiteral(
    "Der Hund läuft über die Straße, und das Mädchen sieht ihm nach; später kommt er zurück.");

} // namespace

class WrappedLineCounterTest : public QObject {
    Q_OBJECT

private slots:
    void countsAsTheLayoutDoes_data()
    {
        // The values streamed into a row must follow the order of these columns, and QFETCH finds
        // them by the same names and types.
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pointSize");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");

        const QString sans = QStringLiteral("DejaVu Sans");
        QTest::newRow("spaces") << kProse << sans << 10 << false << false;
        QTest::newRow("multiple spaces")
            << QStringLiteral("Der  Hund   läuft    über die     Straße  und        weiter") << sans
            << 10 << false << false;
        QTest::newRow("leading and trailing spaces")
            << QStringLiteral("      Der Hund läuft über die Straße            ") << sans << 10
            << false << false;
        // The runs of 120 spaces are wider than many of the tested lines, both before the first
        // word and after the last, so the count depends on whether spaces that do not fit open a
        // line of their own.
        QTest::newRow("spaces wider than the line")
            << QString(120, u' ') + QStringLiteral("Ende") + QString(120, u' ') << sans << 10
            << false << false;
        // Hyphens stand inside words, at the start of one, at the end of one and between digits,
        // because a break may be allowed after some of them and not after others.
        QTest::newRow("hyphens")
            << QStringLiteral("Haus-Tür-Schloss Donau-Dampfschiff-Fahrt E-Mail -Anfang Ende- 3-4")
            << sans << 10 << false << false;
        QTest::newRow("dashes and slashes")
            << QStringLiteral("Wort–Wort—Wort – Wort — und/oder a/b/c Ende") << sans << 10 << false
            << false;
        // A tab reaches to the next tab stop, so its width depends on where it starts on the line
        // and cannot be a fixed width like a word's. Tabs at the start, doubled, beside spaces and
        // at the end each shift that position.
        QTest::newRow("tabs") << QStringLiteral("\tEinzug\tmit\t\tTabs\t und  \t Ende\t") << sans
                              << 10 << false << false;
        QTest::newRow("no-break spaces")
            << QStringLiteral("10\u00a0km weit, S.\u00a0123 und\u00a0so\u00a0weiter\u00a0fort "
                              "\u00a0\u00a0Ende")
            << sans << 10 << false << false;
        // This row's name is also listed in countsAsTheLayoutDoes(), as are the two rows for
        // Windows-1252 letters and for digits. Renaming one here alone would change the result
        // expected of it from -1 to a count.
        QTest::newRow("punctuation")
            << QStringLiteral("Hallo, Welt! Was? (Klammern) [eckig] {geschweift} „Zitat“ "
                              "«Guillemets» ‚a‘ \"b\" 1.000,50 € 50% $5 …Ende… a;b:c ¿Qué? ¡Sí!")
            << sans << 10 << false << false;
        // Neither long word has a space inside, so on a narrow line WrapAtWordBoundaryOrAnywhere
        // has to break between letters, while WordWrap lets the word run past the edge.
        QTest::newRow("over-long words")
            << QString(150, u'x') + QStringLiteral(" kurz ") +
                   QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitänsmütze").repeated(3)
            << sans << 10 << false << false;
        // A font may draw "fi" or "ffi" as one glyph, whose width need not be the sum of its
        // letters' widths. That matters most where a line can end inside the word.
        QTest::newRow("ligatures")
            << QStringLiteral("fi fl ff ffi Schiff offen Pflicht definiert Griff Stoff-Fluss")
            << sans << 10 << false << false;
        QTest::newRow("windows-1252 letters and signs")
            << QStringLiteral("‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ ¡¢£¤¥¦§¨©ª«¬®¯°±²³´µ¶·¸¹º»¼½¾¿ "
                              "ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ")
            << sans << 10 << false << false;
        QTest::newRow("digits and signs only")
            << QStringLiteral("123 456,78 - 90 / 12 + 34 = 5678 % § 1") << sans << 10 << false
            << false;

        // Puts a tab, double spaces, quotation marks, a hyphen, a dash with a no-break space and a
        // 70-letter word into one paragraph. The font rows below reuse it, so that between them
        // only the family, size or style changes.
        const QString mixed = QStringLiteral("\t  „Schiff-Fahrt“ –\u00a0über  die Straße: ") +
                              QString(70, u'W') + QStringLiteral("; fi! (Ende)   ");
        QTest::newRow("mixed") << mixed << sans << 10 << false << false;
        QTest::newRow("bold") << mixed << sans << 10 << true << false;
        QTest::newRow("italic") << mixed << sans << 10 << false << true;
        QTest::newRow("bold italic") << mixed << sans << 10 << true << true;
        QTest::newRow("small") << mixed << sans << 7 << false << false;
        QTest::newRow("large") << mixed << sans << 24 << false << false;
        QTest::newRow("serif") << mixed << QStringLiteral("Liberation Serif") << 11 << false
                               << false;
        QTest::newRow("serif italic")
            << kProse << QStringLiteral("DejaVu Serif") << 13 << false << true;
        QTest::newRow("monospace")
            << mixed << QStringLiteral("DejaVu Sans Mono") << 10 << false << false;
    }

    void countsAsTheLayoutDoes()
    {
        QFETCH(QString, paragraph);
        QFETCH(QString, family);
        QFETCH(int, pointSize);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        // Paragraphs where Qt's rules take the break at a space away (before "/", "¡" or "%",
        // after "123"): left to the layout.
        const bool laidOut = QStringList{QStringLiteral("punctuation"),
                                         QStringLiteral("windows-1252 letters and signs"),
                                         QStringLiteral("digits and signs only")}
                                 .contains(QString::fromLatin1(QTest::currentDataTag()));
        for (const QTextOption::WrapMode mode :
             {QTextOption::WrapAtWordBoundaryOrAnywhere, QTextOption::WordWrap,
              QTextOption::WrapAnywhere, QTextOption::NoWrap}) {
            for (const qreal width : widths()) {
                const LineGeometry geometry =
                    geometryOf(family, pointSize, bold, italic, mode, width);
                const auto words = WordWidthCache::forFont(geometry.font, geometry.option);
                QVERIFY(words);
                const int counted = countWrappedLines(paragraph, geometry, *words, geometry.font);
                const int expected = freshLayoutLines(paragraph, geometry);
                // Where a Qt's rules may take a break away, or a Qt breaks otherwise, the counter
                // may leave the paragraph to the layout; whatever it counts is the layout's count.
                const bool mayDecline = (laidOut && mode != QTextOption::NoWrap) ||
                                        (bold && QLibraryInfo::version() >= QVersionNumber(6, 5));
                if (counted != expected && !(mayDecline && counted == -1))
                    qWarning() << "wrap mode" << mode << "width" << width;
                if (!(mayDecline && counted == -1))
                    QCOMPARE(counted, expected);
                QCOMPARE(displayedLinesOf(paragraph, geometry), expected);
            }
        }
    }

    // What the rules do not follow goes to a layout, with the layout's count.
    void leavesTheRestToTheLayout_data()
    {
        QTest::addColumn<QString>("paragraph");
        // U+00AD does belong to Windows-1252, yet it is left out of the row of letters and signs
        // above: it allows a break and shows its hyphen only when that break is taken.
        QTest::newRow("soft hyphen")
            << QStringLiteral("Silben\u00adtrennung mit wei\u00adchem Strich");
        QTest::newRow("control character") << QStringLiteral("vor\u0001nach und weiter");
        QTest::newRow("outside Windows-1252") << QStringLiteral("Ωmega und ein Pfeil →");
        // Qt's rules take the break at a space away here.
        QTest::newRow("comma after a space") << QStringLiteral("Zahl 1 ,50 Euro");
        QTest::newRow("opening bracket before a space") << QStringLiteral("Wort ( Klammer");
        QTest::newRow("quotation mark, space, bracket")
            << QStringLiteral("Er sagte \u201C (leise) nichts");
        QTest::newRow("dash, space, dash") << QStringLiteral("eins \u2014 \u2014 zwei");
        // The prose has 87 characters, 88 with the added space, and 50 copies make the 4400. The
        // text itself is ordinary, so only its length can be the ground for -1.
        QTest::newRow("longer than Qt shapes at once")
            << (kProse + u' ').repeated(50); // 4 400 characters
    }

    void leavesTheRestToTheLayout()
    {
        QFETCH(QString, paragraph);
        // The refusal has to depend on the text and not on the width, so a narrow, a middling and
        // a wide line all expect -1.
        for (const qreal width : {37.0, 200.0, 451.0}) {
            const LineGeometry geometry =
                geometryOf(QStringLiteral("DejaVu Sans"), 10, false, false,
                           QTextOption::WrapAtWordBoundaryOrAnywhere, width);
            const auto words = WordWidthCache::forFont(geometry.font, geometry.option);
            QCOMPARE(countWrappedLines(paragraph, geometry, *words, geometry.font), -1);
            QCOMPARE(displayedLinesOf(paragraph, geometry), freshLayoutLines(paragraph, geometry));
        }
    }

    // A Qt whose shaping gives other widths than the counter's words hold, as a new Qt version
    // may: the first paragraphs counted at a geometry are laid out too, and once a count
    // differs the geometry is laid out, so every count shown is the layout's. The words' cache
    // of a font no other test uses is made to lie: each word's widths halved.
    void countsFollowTheLayoutWhereTheWordsMislead()
    {
        const LineGeometry geometry = geometryOf(QStringLiteral("DejaVu Sans"), 17, false, false,
                                                 QTextOption::WordWrap, 211.5);
        const auto words = WordWidthCache::forFont(geometry.font, geometry.option);
        QVERIFY(words);
        for (const QString &word : kProse.split(u' ', Qt::SkipEmptyParts))
            for (const WordSide before : {WordSide::Edge, WordSide::Space, WordSide::Tab})
                for (const WordSide after : {WordSide::Edge, WordSide::Space, WordSide::Tab})
                    for (const bool latin : {false, true})
                        if (const MeasuredWord *measured =
                                words->word(word, before, after, latin, geometry.font)) {
                            auto *lying = const_cast<MeasuredWord *>(measured);
                            for (std::int32_t &advance : lying->advances)
                                advance /= 2;
                            for (MeasuredWord::Piece &piece : lying->pieces)
                                piece.advance /= 2;
                        }
        const int expected = freshLayoutLines(kProse, geometry);
        const int misled = countWrappedLines(kProse, geometry, *words, geometry.font);
        QVERIFY2(misled >= 0 && misled != expected, "the halved widths did not change the count");
        for (int paragraph = 0; paragraph < 200; ++paragraph)
            QCOMPARE(displayedLinesOf(kProse, geometry), expected);
    }

    // Threads that meet the same new words at once, as the counting threads do after a new
    // font: each word is measured by one of them and waited for by the others, and every
    // paragraph is still counted from the words' widths, as the layout counts it.
    void threadsShareTheWordsTheyMeasure()
    {
        const LineGeometry geometry = geometryOf(QStringLiteral("DejaVu Serif"), 13, false, true,
                                                 QTextOption::WrapAtWordBoundaryOrAnywhere, 97);
        // "über" comes up in the prose and three times in the third paragraph, so threads meet
        // over the same word. The upper-case copy adds different words, with "STRASSE" for
        // "Straße".
        const QStringList paragraphs = {kProse, QStringLiteral("Haus-Tür und\tStraße"),
                                        QStringLiteral("über über über Mädchen später"),
                                        kProse.toUpper()};
        QList<int> expected;
        for (const QString &paragraph : paragraphs)
            expected.append(freshLayoutLines(paragraph, geometry));
        const auto words = WordWidthCache::forFont(geometry.font, geometry.option);
        QVERIFY(words);
        constexpr int kThreads = 8;
        // A starting gate: each thread lowers the number and spins until it is 0, so that they
        // begin counting together. It must start at exactly the number of threads created, or the
        // spinning would never end.
        std::atomic<int> waiting{kThreads};
        // Sized before any thread starts, so the vector never moves and each thread appends only
        // to its own list, without a lock.
        std::vector<QList<int>> counted(kThreads);
        std::vector<std::thread> threads;
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and stays alive because the threads are joined before the function returns.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                QFont own;
                own.fromString(geometry.font.toString());
                --waiting;
                while (waiting > 0) {
                }
                // Half of them leave a paragraph whose word another thread measures for later.
                const bool wait = t % 2 == 0;
                for (const QString &paragraph : paragraphs) {
                    // With wait false the call may return kWordsBeingMeasured instead of a count.
                    // The second call leaves that argument at its default and its result is stored
                    // as it is, so a -1 or a leftover marker would fail the comparison below.
                    int lines = countWrappedLines(paragraph, geometry, *words, own, wait);
                    if (lines == kWordsBeingMeasured && !wait)
                        lines = countWrappedLines(paragraph, geometry, *words, own);
                    counted[std::size_t(t)].append(lines);
                }
            });
        for (std::thread &thread : threads)
            thread.join();
        // Compared on the test's own thread after the joins, because a failing QCOMPARE returns
        // only from the function it stands in. The lists keep the order of the paragraphs, so
        // entry i belongs to paragraph i.
        for (const QList<int> &counts : counted)
            QCOMPARE(counts, expected);
    }
};

// Fonts and text layouts need a GUI application object, which this macro creates before the tests
// run.
QTEST_MAIN(WrappedLineCounterTest)
#include "tst_wrappedlinecounter.moc"
