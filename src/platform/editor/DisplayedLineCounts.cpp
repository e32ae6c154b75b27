#include "platform/editor/DisplayedLineCounts.h"

#include "platform/app/WorkSteps.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace {

// Below this many characters a change is counted here and now; above, on every core.
constexpr qint64 kCountInParallelFrom = 256 * 1024;
// Rough cost, for showing the busy cursor and the progress dialog in time.
constexpr double kSecondsPerCharacterLaidOut = 300e-9;

} // namespace

void DisplayedLineCounts::forget(int blocks)
{
    counts_.assign(std::size_t(blocks), -1);
    total_ = 0;
    uncounted_ = blocks;
    dirtyFrom_ = 0;
    dirtyEnd_ = blocks;
    cached_ = {0, 0};
}

void DisplayedLineCounts::noteChange(int first, int newSpan, int blocksNow)
{
    const int oldSpan = newSpan - (blocksNow - int(counts_.size()));
    if (first < 0 || newSpan < 0 || oldSpan < 0 || first + oldSpan > int(counts_.size())) {
        forget(blocksNow);
        return;
    }
    const auto begin = counts_.begin() + first;
    for (auto it = begin; it != begin + oldSpan; ++it) {
        if (*it < 0)
            --uncounted_;
        else
            total_ -= *it;
    }
    if (oldSpan == newSpan) {
        std::fill(begin, begin + newSpan, -1);
    } else {
        counts_.erase(begin, begin + oldSpan);
        counts_.insert(counts_.begin() + first, std::size_t(newSpan), -1);
    }
    if (uncounted_ == 0) {
        dirtyFrom_ = first;
        dirtyEnd_ = first + newSpan;
    } else {
        if (dirtyEnd_ > first)
            dirtyEnd_ = std::max(first + newSpan, dirtyEnd_ + newSpan - oldSpan);
        dirtyFrom_ = std::min(dirtyFrom_, first);
        dirtyEnd_ = std::max(dirtyEnd_, first + newSpan);
    }
    uncounted_ += newSpan;
    cached_ = {0, 0};
}

void DisplayedLineCounts::take(int first, const std::vector<int> &counts)
{
    const std::size_t end = std::min(counts_.size(), std::size_t(first) + counts.size());
    for (std::size_t i = std::size_t(first); i < end; ++i) {
        const int count = counts[i - std::size_t(first)];
        if (counts_[i] < 0 && count >= 0) {
            counts_[i] = count;
            total_ += count;
            --uncounted_;
        }
    }
}

void DisplayedLineCounts::update(const QTextDocument &document, const LineGeometry &geometry,
                                 WorkSteps *work)
{
    if (!(geometry == geometry_)) {
        forget(document.blockCount());
        geometry_ = geometry;
    }
    if (uncounted_ == 0)
        return;
    const QTextBlock first = document.findBlockByNumber(dirtyFrom_);
    const QTextBlock last = document.findBlockByNumber(dirtyEnd_ - 1);
    const qint64 characters = last.position() + last.length() - first.position();
    if (characters >= kCountInParallelFrom) {
        QString text;
        if (dirtyFrom_ == 0 && dirtyEnd_ == document.blockCount()) {
            text = document.toRawText();
        } else {
            text.reserve(characters);
            for (QTextBlock block = first;; block = block.next()) {
                text += block.text();
                if (block == last)
                    break;
                text += QChar::ParagraphSeparator;
            }
        }
        ParagraphLineCount count(text, QChar::ParagraphSeparator, geometry, kHugeParagraph);
        text = QString();
        if (work)
            work->waitFor([&](int milliseconds) { return count.waitFor(milliseconds); },
                          [&] { return int(100 * count.progress()); });
        take(dirtyFrom_, count.take());
    }
    countSerially(document, work);
    dirtyFrom_ = dirtyEnd_ = 0;
}

void DisplayedLineCounts::countSerially(const QTextDocument &document, WorkSteps *work)
{
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    QTextBlock block = document.findBlockByNumber(dirtyFrom_);
    for (int i = dirtyFrom_; i < dirtyEnd_ && block.isValid(); ++i, block = block.next()) {
        int &count = counts_[std::size_t(i)];
        if (count >= 0)
            continue;
        // A block the editor has laid out for showing is laid out at the present geometry.
        if (block.layout()->lineCount() == 0 && block.length() - 1 > kHugeParagraph) {
            if (work)
                work->beforeBlockingStep(double(block.length()) * kSecondsPerCharacterLaidOut, 0);
            layout->blockBoundingRect(block);
        }
        count = block.layout()->lineCount() > 0 ? block.layout()->lineCount()
                                                : displayedLinesOf(block.text(), geometry_);
        total_ += count;
        --uncounted_;
    }
}

DisplayedLineCounts::Place DisplayedLineCounts::lineAt(int index) const
{
    Place place{0, 0};
    if (index < 0)
        return {};
    if (cached_.firstLine <= index && std::size_t(cached_.block) < counts_.size())
        place = cached_;
    while (std::size_t(place.block) < counts_.size() &&
           place.firstLine + counts_[std::size_t(place.block)] <= index)
        place.firstLine += counts_[std::size_t(place.block++)];
    if (std::size_t(place.block) >= counts_.size())
        return {};
    cached_ = place;
    return place;
}

std::vector<LineSpan> DisplayedLineCounts::spansOf(const QString &paragraph,
                                                   const LineGeometry &geometry, int lines)
{
    std::vector<LineSpan> spans;
    if (lines <= 0)
        return spans;
    if (paragraph.isEmpty()) {
        spans.push_back({0, 0});
        return spans;
    }
    QTextLayout layout(paragraph, geometry.font);
    layout.setTextOption(geometry.option);
    layout.setCacheEnabled(false);
    layout.beginLayout();
    while (int(spans.size()) < lines) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(geometry.lineWidth);
        spans.push_back({textLine.textStart(), textLine.textLength()});
    }
    layout.endLayout();
    return spans;
}
