// Read from Qt's private text engine, of the Qt the program is built with: built only where the
// program's fast paths are.
#include "support/FreshAnalysis.h"

#include "platform/qtinternals/QtInternals.h"
#include "platform/qtinternals/QtKeptGlyphs.h"
#include "platform/qtinternals/QtOneLine.h"
#include "platform/qtinternals/QtTextAnalysis.h"
#include "platform/qtinternals/QtTextEngineAssumptions.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace {

using qtinternals::AloneLayout;
using qtinternals::kShapedItemLength;
using qtinternals::sameLine;

// An index past the end gives "none", because sameItems walks to the longer of its two arrays and
// describes both sides at the index where they part.
QString describeItem(const QScriptItemArray &items, qsizetype at)
{
    if (at >= items.size())
        return QStringLiteral("none");
    const QScriptAnalysis &s = items[at].analysis;
    return QStringLiteral("at %1 script %2 flags %3 level %4 bidi %5 dir %6")
        .arg(items[at].position)
        .arg(s.script)
        .arg(s.flags)
        .arg(s.bidiLevel)
        .arg(s.bidiFlags)
        .arg(int(s.bidiDirection));
}

// Pairs the items by index and stops at the first pair that differs in start or analysis. The
// analysis is compared as raw bytes, so script, flags, level and direction all count. With a null
// difference the answer is the same, just without a text.
bool sameItems(const QScriptItemArray &a, const QScriptItemArray &b, QString *difference)
{
    // Running to the longer size makes a missing item count as a difference: with 2 items against
    // 3, index 2 fails on the size test, which comes before either array is indexed there.
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || a[i].position != b[i].position ||
            std::memcmp(&a[i].analysis, &b[i].analysis, sizeof(QScriptAnalysis)) != 0) {
            if (difference)
                *difference = QStringLiteral("item %1 of %2/%3: %4, afresh %5")
                                  .arg(i)
                                  .arg(a.size())
                                  .arg(b.size())
                                  .arg(describeItem(a, i), describeItem(b, i));
            return false;
        }
    }
    return true;
}

// Items cut elsewhere than Qt cuts them, of the analysis Qt gives the text's first item.
bool cutAlike(const QScriptItemArray &items, const QScriptItemArray &fresh, QString *difference)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The array does not hold the text's length, so the last item has an open end and its
        // length is not checked. Starts must rise strictly from 0: with starts 0, 40, 40 the
        // second item fails, as its end 40 is not past its start 40.
        const int end = i + 1 < items.size() ? items[i + 1].position : INT_MAX;
        if ((i == 0 && items[i].position != 0) || end <= items[i].position ||
            (end != INT_MAX && end - items[i].position > kShapedItemLength) || fresh.isEmpty() ||
            std::memcmp(&items[i].analysis, &fresh.first().analysis, sizeof(QScriptAnalysis)) !=
                0) {
            if (difference)
                *difference = QStringLiteral("item %1 at %2 is cut or analysed otherwise")
                                  .arg(i)
                                  .arg(items[i].position);
            return false;
        }
    }
    return true;
}

// Widths and heights are printed as raw QFixed values, in 64ths of a pixel: 640 stands for 10
// pixels.
QString describeLine(const QScriptLine &l)
{
    return QStringLiteral("from %1 length %2 trailing %3/%4 width %5 text %6 advance %7 "
                          "ascent %8 descent %9 leading %10 x %11")
        .arg(l.from)
        .arg(l.length)
        .arg(l.trailingSpaces)
        .arg(l.hasTrailingSpaces)
        .arg(l.width.value())
        .arg(l.textWidth.value())
        .arg(l.textAdvance.value())
        .arg(l.ascent.value())
        .arg(l.descent.value())
        .arg(l.leading.value())
        .arg(l.x.value());
}

// Whether every item's glyphs are those Qt shapes for its text alone, and the line is the sum
// of them.
bool sameAsShapedAfresh(QTextEngine &engine, QString *difference)
{
    // Writes the text if one is wanted and returns false, so a failing check can report and leave
    // in one statement.
    const auto differs = [difference](const QString &what) {
        if (difference)
            *difference = what;
        return false;
    };
    const QTextEngine::LayoutData *data = engine.layoutData;
    if (!data || engine.lines.size() != 1)
        return differs(QStringLiteral("not laid out as one line"));
    QTextOption option = engine.option;
    option.setWrapMode(QTextOption::NoWrap);
    // Raw widths are summed in 64 bits, as a very long line could overflow the int inside QFixed;
    // the sum is narrowed once, when the expected line is built.
    std::int64_t widths = 0;
    for (int i = 0; i < data->items.size(); ++i) {
        const QScriptItem &item = data->items.at(i);
        const int end =
            i + 1 < data->items.size() ? data->items.at(i + 1).position : int(data->string.size());
        // Shaped alone, in the paragraph's script: alone, text without letters would be in the
        // common script, which HarfBuzz shapes otherwise.
        QTextEngine alone(data->string.mid(item.position, end - item.position), engine.font(item));
        // The option has to be there before itemize, which reads the text direction from it.
        alone.option = option;
        alone.itemize();
        const QTextEngine::LayoutData *fresh = alone.layoutData;
        if (!fresh || fresh->items.size() != 1)
            return differs(QStringLiteral("item %1 at %2 is more than one item alone")
                               .arg(i)
                               .arg(item.position));
        // The script is replaced between the two calls because itemize sets it and shape picks the
        // shaping by it.
        alone.layoutData->items.first().analysis.script = item.analysis.script;
        alone.shape(0);
        const QScriptItem &freshItem = fresh->items.first();
        // Both layouts point into their engine's own glyph memory, so they are taken after shape,
        // which may move that memory.
        const QGlyphLayout ours = engine.shapedGlyphs(&item);
        const QGlyphLayout theirs = alone.shapedGlyphs(&freshItem);
        QString unlike;
        // Glyph counts are compared first, so that the loop over the glyphs cannot run past the
        // shorter layout. An empty text in unlike means no difference so far and keeps the
        // following loops going.
        if (item.num_glyphs != freshItem.num_glyphs || item.width != freshItem.width)
            unlike = QStringLiteral("%1 glyphs, width %2; alone %3, %4")
                         .arg(item.num_glyphs)
                         .arg(item.width.value())
                         .arg(freshItem.num_glyphs)
                         .arg(freshItem.width.value());
        for (int g = 0; unlike.isEmpty() && g < item.num_glyphs; ++g)
            if (ours.glyphs[g] != theirs.glyphs[g] || ours.advances[g] != theirs.advances[g] ||
                ours.offsets[g].x != theirs.offsets[g].x ||
                ours.offsets[g].y != theirs.offsets[g].y ||
                std::memcmp(&ours.attributes[g], &theirs.attributes[g], 1) != 0)
                unlike = QStringLiteral("glyph %1: %2 advance %3 attributes %4; alone %5, %6, %7")
                             .arg(g)
                             .arg(ours.glyphs[g])
                             .arg(ours.advances[g].value())
                             .arg(*reinterpret_cast<const uchar *>(&ours.attributes[g]))
                             .arg(theirs.glyphs[g])
                             .arg(theirs.advances[g].value())
                             .arg(*reinterpret_cast<const uchar *>(&theirs.attributes[g]));
        // A cluster entry is the index of a character's glyph within its item, so two characters
        // joined in one ligature hold the same number. Both sides count from the item's start,
        // hence they compare directly.
        for (int c = 0; unlike.isEmpty() && c < end - item.position; ++c)
            if (engine.logClusters(&item)[c] != fresh->logClustersPtr[c])
                unlike = QStringLiteral("cluster of character %1: %2; alone %3")
                             .arg(c)
                             .arg(engine.logClusters(&item)[c])
                             .arg(fresh->logClustersPtr[c]);
        if (!unlike.isEmpty())
            return differs(QStringLiteral("item %1 at %2: ").arg(i).arg(item.position) + unlike);
        widths += item.width.value();
    }
    // The line: all the items' widths, less the trailing spaces after the last glyph.
    const QScriptLine &line = engine.lines.first();
    // Needs at least one item, which analysisSameAsFresh makes sure of before it calls.
    const QScriptItem &last = data->items.last();
    const AloneLayout tail(data->string.mid(last.position), engine.font(last), option);
    const QScriptLine *tailLine = tail.line();
    if (!tailLine)
        return differs(QStringLiteral("the last item alone is no line"));
    // A last item shaped otherwise alone tells nothing of the line's end; kept glyphs are given
    // up then, and Qt lays the line out.
    if (tail.layout.engine()->layoutData->items.first().analysis.script != last.analysis.script)
        return true;
    // Starting from a copy leaves ascent, descent, leading, x and width equal by construction, so
    // the comparison tests the fields replaced below. The start is copied too, which is why it is
    // checked against 0 separately.
    QScriptLine expected = line;
    expected.trailingSpaces = tailLine->trailingSpaces;
    expected.hasTrailingSpaces = tailLine->hasTrailingSpaces;
    expected.length = int(data->string.size()) - tailLine->trailingSpaces;
    // The last item's full width is swapped for its advance without trailing spaces. With raw
    // widths 640 and 320 and a tail advance of 256: 960 - 320 + 256 = 896.
    expected.textAdvance = QFixed::fromFixed(
        static_cast<int>(widths - last.width.value() + tailLine->textAdvance.value()));
    // What the text width has beyond the advance comes from the end of the line, so the last
    // item's own surplus is carried over: 896 with a surplus of 10 gives 906.
    expected.textWidth =
        qtinternals::wrappedSum(expected.textAdvance, tailLine->textWidth - tailLine->textAdvance);
    if (line.from != 0 || !sameLine(line, expected))
        return differs(QStringLiteral("line %1, summed up %2")
                           .arg(describeLine(line), describeLine(expected)));
    return true;
}

} // namespace

// Compares the paragraph's engine with a second layout of the same text, in the order text, items,
// character attributes and, for one unwrapped line, glyphs. The text in difference counts only
// when the result is false: sameItems may have written one before cutAlike accepts the items.
bool analysisSameAsFresh(const QTextBlock &block, QString *difference)
{
    QTextLayout *layout = block.layout();
    QTextEngine *engine = layout->engine();
    // Does nothing when the engine already has items, so the analysis it holds is what gets
    // tested; otherwise it creates the layout data read below.
    engine->itemize();
    const QCharAttributes *attributes = engine->attributes();
    // Equal texts are needed before anything else, since the attribute loop indexes both arrays by
    // the fresh text's length.
    if (engine->layoutData->string != block.text()) {
        if (difference)
            *difference = QStringLiteral("the layout's text is not the paragraph's");
        return false;
    }
    QTextLayout fresh(block.text(), block.document()->defaultFont());
    fresh.setTextOption(layout->textOption());
    QTextEngine *freshEngine = fresh.engine();
    freshEngine->itemize();
    const QCharAttributes *freshAttributes = freshEngine->attributes();
    // Glyphs kept for one line come in items cut where they move with the text.
    const QScriptItemArray &items = engine->layoutData->items;
    // The test for empty items matters because all_of is true for an empty range. Items that were
    // merely itemized have no glyphs yet, and flagged ones, such as tabs and objects, are left to
    // the strict comparison.
    const bool oneLine =
        layout->textOption().wrapMode() == QTextOption::NoWrap && engine->lines.size() == 1 &&
        !items.isEmpty() && std::all_of(items.begin(), items.end(), [](const QScriptItem &item) {
            return item.num_glyphs > 0 && item.analysis.flags == QScriptAnalysis::None;
        });
    if (!sameItems(items, freshEngine->layoutData->items, difference) &&
        (!oneLine || !cutAlike(items, freshEngine->layoutData->items, difference)))
        return false;
    const qsizetype length = freshEngine->layoutData->string.size();
    for (qsizetype i = 0; i < length; ++i)
        if (std::memcmp(attributes + i, freshAttributes + i, 1) != 0) {
            if (difference)
                *difference = QStringLiteral("character analysis at %1 of %2: %3, afresh %4")
                                  .arg(i)
                                  .arg(length)
                                  .arg(*reinterpret_cast<const uchar *>(attributes + i))
                                  .arg(*reinterpret_cast<const uchar *>(freshAttributes + i));
            return false;
        }
    return !oneLine || sameAsShapedAfresh(*engine, difference);
}

// Wrapped paragraphs are judged by the lent analysis, unwrapped ones by whether their layout data
// holds the kept glyphs.
bool layoutWorksFromKept(const qtinternals::CarriedAnalysis &analysis, const QTextBlock &block)
{
    if (block.layout()->textOption().wrapMode() != QTextOption::NoWrap)
        return analysis.lentTo(block);
    // The data is read without itemizing first, so asking does not create it; a layout without
    // data gives false.
    const QTextEngine::LayoutData *data = block.layout()->engine()->layoutData;
    return analysis.keptGlyphs() && data && analysis.keptGlyphs()->glyphsOf(*data);
}

// False as well when no glyphs are kept at all.
bool keepsGlyphsInQtMemory(const qtinternals::CarriedAnalysis &analysis)
{
    return analysis.keptGlyphs() && analysis.keptGlyphs()->keepsQtMemory();
}
