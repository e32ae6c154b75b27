#include "platform/qtinternals/QtKeptGlyphs.h"

#include "platform/qtinternals/QtInternals.h"
#include "platform/qtinternals/QtOneLine.h"
#include "platform/qtinternals/QtTextEngineAssumptions.h"

#include <QTextLayout>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <utility>
#include <vector>

namespace qtinternals {

namespace {

// As long as the items Qt cuts; an item cut anew is at least half that long where it can be.
constexpr int kItemLength = kShapedItemLength;
constexpr int kShortItem = kItemLength / 4;

void copyGlyphs(const QGlyphLayout &from, const QGlyphLayout &to, int count)
{
    std::memmove(static_cast<void *>(to.offsets), from.offsets, sizeof(QFixedPoint) * count);
    std::memmove(to.glyphs, from.glyphs, sizeof(glyph_t) * count);
    std::memmove(static_cast<void *>(to.advances), from.advances, sizeof(QFixed) * count);
    std::memmove(static_cast<void *>(to.justifications), from.justifications,
                 sizeof(QGlyphJustification) * count);
    std::memmove(static_cast<void *>(to.attributes), from.attributes,
                 sizeof(QGlyphAttributes) * count);
}

} // namespace

KeptGlyphs::~KeptGlyphs()
{
    std::free(qtMemory_);
}

QGlyphLayout KeptGlyphs::glyphs() const
{
    return QGlyphLayout(glyphBase_, glyphCapacity_);
}

std::unique_ptr<KeptGlyphs> KeptGlyphs::fromOneLine(QTextEngine &engine, int length, bool qtMemory)
{
    if (!engine.layoutData || engine.lines.size() != 1 ||
        (engine.option.flags() & QTextOption::IncludeTrailingSpaces) ||
        engine.layoutData->string.size() != length || engine.layoutData->items.isEmpty())
        return nullptr;
    const QScriptLine &line = engine.lines.first();
    if (line.from != 0 || line.length + line.trailingSpaces != length)
        return nullptr;
    for (int i = 0; i < engine.layoutData->items.size(); ++i) {
        const QScriptItem &item = engine.layoutData->items.at(i);
        if (item.analysis.flags != QScriptAnalysis::None)
            return nullptr;
        if (item.num_glyphs == 0)
            engine.shape(i);
        if (engine.layoutData->items.at(i).num_glyphs == 0)
            return nullptr;
    }
    QTextEngine::LayoutData &data = *engine.layoutData;
    std::unique_ptr<KeptGlyphs> kept(new KeptGlyphs);
    const int glyphCount =
        std::accumulate(data.items.begin(), data.items.end(), 0,
                        [](int sum, const QScriptItem &item) { return sum + item.num_glyphs; });
    kept->length_ = length;
    kept->capacity_ = length + length / 16 + kItemLength;
    kept->items_ = data.items;
    for (const QScriptItem &item : std::as_const(kept->items_))
        kept->widths_ = wrappedSum(kept->widths_, item.width);
    kept->line_ = line;
    // The widths a line laid out without wrapping leaves: its own, or none.
    if (engine.minWidth != std::max(QFixed(), line.textWidth) || engine.maxWidth != engine.minWidth)
        return nullptr;
    // Summed up from the items, the line must come out as Qt laid it out.
    if (!kept->measureTail(engine) || !sameLine(kept->lineFor(line.x, line.width), line))
        return nullptr;
    // Room for the glyphs of the items edits cut anew, before they are packed again: for many
    // edits, or in Qt's memory what it has to spare if that is enough for a few.
    const int room = glyphCount / 8 + 16 * kItemLength;
    const int enough = 16 * kItemLength;
    // Memory for a few hundred megabytes of glyphs may not be there: Qt then goes on as always.
    try {
        kept->clusters_ =
            std::make_unique_for_overwrite<unsigned short[]>(std::size_t(kept->capacity_));
        // Qt grows its memory in place of copying it where it has too little room.
        const bool roomInQtMemory = data.glyphLayout.numGlyphs - data.used >= enough;
        const auto state = data.layoutState;
        if (qtMemory && !data.memory_on_stack && !roomInQtMemory &&
            !data.reallocate(data.used + room))
            data.layoutState = state;
        if (qtMemory && !data.memory_on_stack && data.glyphLayout.numGlyphs - data.used >= enough) {
            kept->glyphCapacity_ = data.glyphLayout.numGlyphs;
            kept->glyphBase_ = data.glyphLayout.data();
            kept->used_ = data.used;
        } else {
            kept->glyphCapacity_ = glyphCount + room;
            kept->glyphMemory_ = std::make_unique_for_overwrite<char[]>(
                std::size_t(kept->glyphCapacity_) * QGlyphLayout::SpaceNeeded);
            kept->glyphBase_ = kept->glyphMemory_.get();
        }
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    std::memcpy(kept->clusters_.get(), data.logClustersPtr, sizeof(unsigned short) * length);
    if (kept->glyphMemory_) {
        const QGlyphLayout to = kept->glyphs();
        int next = 0;
        for (QScriptItem &item : kept->items_) {
            copyGlyphs(data.glyphLayout.mid(item.glyph_data_offset, item.num_glyphs), to.mid(next),
                       item.num_glyphs);
            item.glyph_data_offset = next;
            next += item.num_glyphs;
        }
        kept->used_ = next;
    } else {
        // Marked as not the engine's, the memory outlives the layout's data.
        kept->qtMemory_ = data.memory;
        data.memory_on_stack = true;
    }
    return kept;
}

bool KeptGlyphs::measureTail(const QTextEngine &engine)
{
    const QScriptItem &last = items_.last();
    const QString text = engine.layoutData->string.mid(last.position);
    QTextOption option = engine.option;
    option.setWrapMode(QTextOption::NoWrap);
    const AloneLayout alone(text, engine.font(last), option);
    const QScriptLine *line = alone.line();
    const QTextEngine *aloneEngine = alone.layout.engine();
    // Alone, the item must be shaped as it is in the paragraph, and hold more than spaces.
    if (!line || line->length == 0 || !aloneEngine->layoutData ||
        aloneEngine->layoutData->items.size() != 1 ||
        aloneEngine->layoutData->items.first().analysis.script != last.analysis.script ||
        aloneEngine->layoutData->items.first().width != last.width)
        return false;
    trailingSpaces_ = line->trailingSpaces;
    hasTrailingSpaces_ = line->hasTrailingSpaces;
    trailingAdvance_ = last.width - line->textAdvance;
    lastReach_ = line->textWidth - line->textAdvance;
    return true;
}

QScriptLine KeptGlyphs::lineFor(QFixed x, QFixed width) const
{
    QScriptLine line = line_;
    line.x = x;
    line.width = width;
    line.from = 0;
    line.trailingSpaces = trailingSpaces_;
    line.hasTrailingSpaces = hasTrailingSpaces_;
    line.length = length_ - trailingSpaces_;
    line.textAdvance = wrappedDifference(widths_, trailingAdvance_);
    line.textWidth = wrappedSum(line.textAdvance, lastReach_);
    return line;
}

void KeptGlyphs::layOut(QTextEngine &engine, QFixed x, QFixed width) const
{
    const QScriptLine line = lineFor(x, width);
    engine.lines.clear();
    engine.lines.append(line);
    engine.minWidth = std::max(QFixed(), line.textWidth);
    engine.maxWidth = engine.minWidth;
}

bool KeptGlyphs::recutAroundEdit(const QString &text, int position, int removed, int added)
{
    const int oldLength = length_;
    const int length = int(text.size());
    const int shift = added - removed;
    if (length != oldLength + shift || length > capacity_ || length == 0 || position < 0 ||
        position + removed > oldLength)
        return false;
    for (int i = position; i < position + added; ++i)
        if (text[i] == u'\t')
            return false;
    // The items the edit falls in: from the one holding its first character (the last item for
    // an edit at the end) to the one holding its last.
    const auto holding = [this](int at) {
        const auto after = std::upper_bound(
            items_.begin(), items_.end(), at,
            [](int value, const QScriptItem &item) { return value < item.position; });
        return int(after - items_.begin()) - 1;
    };
    int first = std::max(0, holding(std::min(position, oldLength - 1)));
    int last = std::max(first, holding(std::max(position, position + removed - 1)));
    const auto endOf = [&](int item) {
        return item + 1 < items_.size() ? items_[item + 1].position : oldLength;
    };
    // Short pieces left by deleting are cut anew with a neighbour.
    if (endOf(last) - items_[first].position + shift < kShortItem) {
        if (last + 1 < items_.size())
            ++last;
        else if (first > 0)
            --first;
    }
    const int from = items_[first].position;
    const int to = endOf(last) + shift;
    for (int i = first; i <= last; ++i)
        widths_ = wrappedDifference(widths_, items_[i].width);

    // Clusters count glyphs from their item's first: those of the items after move as they are.
    std::memmove(clusters_.get() + position + added, clusters_.get() + position + removed,
                 sizeof(unsigned short) * std::size_t(oldLength - position - removed));
    const QScriptAnalysis analysis = items_[first].analysis;
    items_.remove(first, last - first + 1);
    for (qsizetype i = first; i < items_.size(); ++i)
        items_[i].position += shift;
    const int span = to - from;
    const int pieces = span == 0 ? 0 : (span + kItemLength - 1) / kItemLength;
    for (int i = 0; i < pieces; ++i)
        items_.insert(first + i, QScriptItem(from + int(qint64(span) * i / pieces), analysis));
    recutFrom_ = first;
    recutTo_ = first + pieces;
    length_ = length;
    if (items_.isEmpty())
        return false;
    if (glyphCapacity_ - used_ < span + 16)
        compact();
    return glyphCapacity_ - used_ >= span + 16;
}

void KeptGlyphs::compact()
{
    std::vector<int> order;
    order.reserve(std::size_t(items_.size()));
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].num_glyphs > 0)
            order.push_back(i);
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        return items_[a].glyph_data_offset < items_[b].glyph_data_offset;
    });
    const QGlyphLayout all = glyphs();
    int next = 0;
    for (const int i : order) {
        QScriptItem &item = items_[i];
        if (item.glyph_data_offset != next)
            copyGlyphs(all.mid(item.glyph_data_offset, item.num_glyphs), all.mid(next),
                       item.num_glyphs);
        item.glyph_data_offset = next;
        next += item.num_glyphs;
    }
    used_ = next;
}

void KeptGlyphs::fillLayoutData(QTextEngine::LayoutData &data)
{
    data.items = items_;
    data.logClustersPtr = clusters_.get();
    data.glyphLayout = glyphs();
    data.available_glyphs = glyphCapacity_;
    data.used = used_;
}

bool KeptGlyphs::shapeRecutItems(QTextEngine &engine)
{
    QTextEngine::LayoutData *data = engine.layoutData;
    for (int i = recutFrom_; i < recutTo_; ++i)
        engine.shape(i);
    // Shaping in memory of its own would leave the glyphs there.
    if (engine.layoutData != data || data->glyphLayout.offsets != glyphs().offsets ||
        data->logClustersPtr != clusters_.get())
        return false;
    for (int i = recutFrom_; i < recutTo_; ++i) {
        const QScriptItem &item = data->items.at(i);
        if (item.num_glyphs == 0 || item.ascent != line_.ascent || item.descent != line_.descent ||
            item.leading != line_.leading)
            return false;
        widths_ = wrappedSum(widths_, item.width);
    }
    items_ = data->items;
    used_ = data->used;
    const bool lastRecut = recutTo_ == items_.size();
    recutFrom_ = recutTo_ = 0;
    return !lastRecut || measureTail(engine);
}

} // namespace qtinternals
