// Counting a text's paragraphs on the counting threads: one count per paragraph, in order, each
// that of a fresh layout, however many threads share the pieces of the text; a paragraph too
// long to share out is left uncounted.
#include "platform/editor/ParagraphLines.h"
#include "support/FreshLayout.h"

#include <QTest>

#include <optional>
#include <random>
#include <vector>

namespace {

constexpr QChar kSeparator = QChar::ParagraphSeparator;
constexpr qsizetype kHuge = 20000;

LineGeometry geometry()
{
    LineGeometry geometry;
    geometry.font = QFont(QStringLiteral("DejaVu Sans"), 10);
    geometry.option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    geometry.lineWidth = 180;
    return geometry;
}

// Paragraphs of random words and lengths, an empty one now and then; `huge` of them, spread
// over the text, longer than kHuge.
QString prose(qsizetype characters, int huge)
{
    static const QString words[] = {QStringLiteral("Straße"),
                                    QStringLiteral("über"),
                                    QStringLiteral("und"),
                                    QStringLiteral("Mädchen"),
                                    QStringLiteral("Fenster,"),
                                    QStringLiteral("Eichhörnchen"),
                                    QStringLiteral("Bahnhof-Gaststätte"),
                                    QStringLiteral("a"),
                                    QStringLiteral("–")};
    std::mt19937 random(unsigned(characters) + unsigned(huge));
    QString text;
    const qsizetype hugeEvery = huge > 0 ? characters / huge : 0;
    qsizetype nextHuge = hugeEvery / 2;
    while (text.size() < characters) {
        const bool makeHuge = huge > 0 && text.size() >= nextHuge;
        const qsizetype length = makeHuge ? kHuge + 1 + random() % 100 : random() % 300;
        if (makeHuge)
            nextHuge += hugeEvery;
        const qsizetype start = text.size();
        while (text.size() - start < length) {
            if (text.size() > start)
                text += u' ';
            text += words[random() % std::size(words)];
        }
        text += kSeparator;
    }
    text.chop(1);
    return text;
}

std::vector<int> freshCounts(const QString &text)
{
    std::vector<int> counts;
    for (const QString &paragraph : text.split(kSeparator))
        counts.push_back(paragraph.size() > kHuge ? -1 : freshLayoutLines(paragraph, geometry()));
    return counts;
}

} // namespace

class ParagraphLineCountTest : public QObject {
    Q_OBJECT

private slots:
    void countsEveryParagraphInOrder_data()
    {
        QTest::addColumn<qsizetype>("characters");
        QTest::addColumn<int>("huge");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("prepared");
        // clang-format off
        QTest::newRow("empty text")                    << qsizetype(0)       << 0 << 0 << false;
        QTest::newRow("one piece")                     << qsizetype(5000)    << 0 << 0 << false;
        QTest::newRow("many pieces, one thread")       << qsizetype(600000)  << 0 << 1 << false;
        QTest::newRow("the asking thread helps")       << qsizetype(1500000) << 0 << 1 << false;
        QTest::newRow("many pieces, two threads")      << qsizetype(600000)  << 0 << 2 << false;
        QTest::newRow("many pieces, every thread")     << qsizetype(1500000) << 0 << 0 << false;
        QTest::newRow("more threads than pieces")      << qsizetype(20000)   << 0 << 64 << false;
        QTest::newRow("huge paragraphs among others")  << qsizetype(600000)  << 5 << 0 << false;
        QTest::newRow("prepared for, then counted")    << qsizetype(600000)  << 0 << 4 << true;
        QTest::newRow("ends with an empty paragraph")  << qsizetype(-300000) << 0 << 2 << false;
        // clang-format on
    }
    void countsEveryParagraphInOrder()
    {
        QFETCH(qsizetype, characters);
        QFETCH(int, huge);
        QFETCH(int, threads);
        QFETCH(bool, prepared);
        QString text = prose(std::abs(characters), huge);
        if (characters < 0)
            text += kSeparator;
        std::optional<LineCountPreparation> preparation;
        if (prepared)
            preparation.emplace(geometry());
        ParagraphLineCount count(text, kSeparator, geometry(), kHuge, threads);
        // Asked again and again, as the editor's progress loop asks: the asking thread counts
        // pieces too.
        while (!count.waitFor(1)) {
        }
        QCOMPARE(count.progress(), 1.0);
        const std::vector<int> counts = count.collectCounts();
        const std::vector<int> expected = freshCounts(text);
        QCOMPARE(counts.size(), expected.size());
        for (std::size_t i = 0; i < counts.size(); ++i)
            QVERIFY2(counts[i] == expected[i],
                     qPrintable(QStringLiteral("paragraph %1: %2 lines, a fresh layout %3")
                                    .arg(i)
                                    .arg(counts[i])
                                    .arg(expected[i])));
    }

    // Ended before it is taken: it waits for the threads still counting, which use it.
    void countEndedEarlyWaitsForItsThreads()
    {
        for (int round = 0; round < 20; ++round) {
            const QString text = prose(300000, 0);
            ParagraphLineCount count(text, kSeparator, geometry(), kHuge, 0);
        }
    }
};

QTEST_MAIN(ParagraphLineCountTest)
#include "tst_paragraphlinecount.moc"
