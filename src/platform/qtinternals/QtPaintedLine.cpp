/*
 * Narrows a layout's single line in place to the run of items near the painted stretch, and puts
 * the full line back on destruction. The constructor sums item widths to find the first and last
 * item needed, then overwrites the engine's line with a matching part. Where the line does not
 * qualify, saved_ stays null and the destructor changes nothing. The layout is held by reference
 * and must outlive the object.
 */
#include "platform/qtinternals/QtPaintedLine.h"

#include "platform/qtinternals/QtInternals.h"

#include "platform/qtinternals/QtTextEngineAssumptions.h"

#include <QTextLayout>

#include <cstdint>

namespace qtinternals {

namespace {

// Beyond what is painted: a cursor's width and a glyph's overhang.
constexpr qreal kReach = 64;

} // namespace

struct PaintedLinePart::Saved {
    QScriptLine line;
};

PaintedLinePart::PaintedLinePart(QTextLayout &layout, qreal left, qreal right) : layout_(layout)
{
    QTextEngine *engine = layout.engine();
    const QTextEngine::LayoutData *data = engine->layoutData;
    if (!canReadTextPieces() || !data || engine->lines.size() != 1 || data->items.size() < 2)
        return;
    const QScriptLine &line = engine->lines.first();
    const int end = line.from + line.length + line.trailingSpaces;
    if (line.from != 0 || end != data->string.size())
        return;
    for (const QScriptItem &item : data->items)
        if (item.num_glyphs == 0 && item.analysis.flags != QScriptAnalysis::Tab)
            return;
    // Item i spans [start, start + width) from the line's start, summed as Qt sums them.
    const std::int64_t from = QFixed::fromReal(left - kReach).value() - line.x.value();
    const std::int64_t to = QFixed::fromReal(right + kReach).value() - line.x.value();
    // With line.x 0 and four items 100 wide, painting 170 to 220 gives 106 to 284: first is 1,
    // ending at 200, and last is 2, ending at 300.
    qsizetype first = -1;
    qsizetype last = data->items.size() - 1;
    std::int64_t start = 0;
    std::int64_t firstStart = 0;
    for (qsizetype i = 0; i < data->items.size(); ++i) {
        const std::int64_t width = data->items.at(i).width.value();
        if (first < 0 && start + width > from) {
            first = i;
            firstStart = start;
        }
        if (start + width >= to) {
            last = i;
            break;
        }
        start += width;
    }
    // first is still -1 when the whole line ends left of the stretch.
    if (first < 0 || (first == 0 && last == data->items.size() - 1))
        return;
    // line refers to the engine's own entry, so it is copied before being overwritten below.
    saved_ = std::make_unique<Saved>(Saved{line});
    QScriptLine part = line;
    const QScriptItem &firstItem = data->items.at(first);
    part.from = firstItem.position;
    part.x = wrappedFixed(std::int64_t(line.x.value()) + firstStart);
    if (last == data->items.size() - 1) {
        // line.from is 0, so line.length is also an end position; the trailing spaces stay as
        // copied.
        part.length = line.length - part.from;
        part.textWidth = wrappedFixed(std::int64_t(line.textWidth.value()) - firstStart);
        part.textAdvance = wrappedFixed(std::int64_t(line.textAdvance.value()) - firstStart);
    } else {
        std::int64_t width = 0;
        for (qsizetype i = first; i <= last; ++i)
            width += data->items.at(i).width.value();
        part.length = data->items.at(last + 1).position - part.from;
        // Spaces ending an inner item already count in the part's length and width.
        part.trailingSpaces = 0;
        part.hasTrailingSpaces = false;
        part.textWidth = wrappedFixed(width);
        part.textAdvance = wrappedFixed(width);
    }
    engine->lines.first() = part;
}

PaintedLinePart::~PaintedLinePart()
{
    // If the lines were cleared meanwhile, there is no first line to restore.
    if (saved_ && layout_.engine()->lines.size() == 1)
        layout_.engine()->lines.first() = saved_->line;
}

} // namespace qtinternals
